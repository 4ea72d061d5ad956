# The help documents of the desktop station: one HTML source per language, named as the
# help command looks for it. Each becomes two files beside the programs and among the
# package's shared files: <name>.doc, which word processors open as a document, and
# <name>.html, which a browser opens where no word processor is installed. The desktop
# also carries the sources, to write them into a program directory that lacks them.
# Included by app/gui/CMakeLists.txt once the target mcdl_gui exists.
set(MCDL_HELP_NAMES Kestrel_DC_4417_4417A_help Kestrel_DC_4417_4417A_help_Chinese)
set(MCDL_HELP_SOURCES)
foreach(name ${MCDL_HELP_NAMES})
  set(source ${CMAKE_SOURCE_DIR}/resources/help/${name}.html)
  list(APPEND MCDL_HELP_SOURCES ${source})
  foreach(extension doc html)
    configure_file(${source} ${CMAKE_BINARY_DIR}/${name}.${extension} COPYONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${name}.${extension} DESTINATION share/MultiCDMADownLoad)
  endforeach()
endforeach()

qt_add_resources(mcdl_gui mcdl_help_documents PREFIX /help BASE ${CMAKE_SOURCE_DIR}/resources/help
                 FILES ${MCDL_HELP_SOURCES})
