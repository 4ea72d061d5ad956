# The Debian package of the station (scripts/package.sh: a Release tree installed under
# /usr, then `cpack -G DEB`). Included last from the top CMakeLists.txt, so every
# install() rule is known.

set(CPACK_PACKAGE_NAME multicdmadownload)
set(CPACK_PACKAGE_VENDOR "MultiCDMADownLoad developers")
set(MCDL_PACKAGE_MAINTAINER "MultiCDMADownLoad maintainers <root@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${MCDL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service station that re-flashes Qualcomm-based 3G USB data cards")
set(CPACK_PACKAGE_DESCRIPTION
    "Re-flashes up to eight Qualcomm-based 3G USB data cards at once and keeps each\n\
card's NV items, RF calibration files and IMEI across the re-flash: mcdl (command\n\
line), MultiCDMADownLoad (Qt 6 desktop station) and mcdl-cardsim (a virtual card\n\
for trying the station without hardware).")
# The station and the shipped files are all there is: no headers, no libraries.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link (OpenSSL, Qt 6, the C++ runtime) come from
# dpkg-shlibdeps; Qt's platform plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET MultiCDMADownLoad)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
# xdg-open opens the help documents; udevadm asks for the cards again when their ports
# stay away; the desktop's Chinese texts need a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, udev")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk")

include(CPack)
