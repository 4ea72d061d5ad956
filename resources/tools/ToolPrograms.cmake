# The tool programs the station carries inside itself (written to the working
# directory and started when a card's ports do not show up), and the udev rule for the
# cards' ports. Included from the top CMakeLists.txt after the subsystem libraries.

set(MCDL_TOOL_DIR ${CMAKE_BINARY_DIR}/tools)
foreach(tool CdromCmd TXRDrvSetup)
  add_executable(mcdl-tool-${tool} ${CMAKE_SOURCE_DIR}/resources/tools/${tool}.cpp)
  # Small stand-alone programs: no sanitizers, whatever the station is built with.
  set_target_properties(mcdl-tool-${tool} PROPERTIES
    OUTPUT_NAME ${tool}
    RUNTIME_OUTPUT_DIRECTORY ${MCDL_TOOL_DIR}
    COMPILE_OPTIONS "-Os;-Wall;-Wextra"
    LINK_OPTIONS "-s")
endforeach()

# The tools' bytes become part of the device library (the "SCSITOOL" resources 163 and
# 165), placed there by the assembler so no conversion step is needed.
set(MCDL_TOOL_DATA ${CMAKE_BINARY_DIR}/generated/ToolResourceData.cpp)
set(MCDL_TOOL_163 ${MCDL_TOOL_DIR}/CdromCmd)
set(MCDL_TOOL_165 ${MCDL_TOOL_DIR}/TXRDrvSetup)
set(MCDL_TOOL_STAMP_HEADER ${CMAKE_BINARY_DIR}/generated/ToolResourceStamp.h)
add_custom_command(OUTPUT ${MCDL_TOOL_STAMP_HEADER}
  COMMAND ${CMAKE_COMMAND} -DOUT=${MCDL_TOOL_STAMP_HEADER} "-DFILES=${MCDL_TOOL_163}\;${MCDL_TOOL_165}"
          -P ${CMAKE_SOURCE_DIR}/resources/tools/ToolStamp.cmake
  DEPENDS mcdl-tool-CdromCmd mcdl-tool-TXRDrvSetup ${MCDL_TOOL_163} ${MCDL_TOOL_165}
          ${CMAKE_SOURCE_DIR}/resources/tools/ToolStamp.cmake
  COMMENT "Stamping the tool programs")
configure_file(${CMAKE_SOURCE_DIR}/resources/tools/ToolResourceData.cpp.in ${MCDL_TOOL_DATA} @ONLY)
set_source_files_properties(${MCDL_TOOL_DATA} PROPERTIES OBJECT_DEPENDS "${MCDL_TOOL_163};${MCDL_TOOL_165}")
target_sources(mcdl_device PRIVATE ${MCDL_TOOL_DATA} ${MCDL_TOOL_STAMP_HEADER})
add_dependencies(mcdl_device mcdl-tool-CdromCmd mcdl-tool-TXRDrvSetup)
# Installed as well, for an administrator to run by hand: a station without root rights
# cannot load the serial driver itself. Helper programs live in lib/<package>.
install(TARGETS mcdl-tool-CdromCmd mcdl-tool-TXRDrvSetup RUNTIME DESTINATION lib/MultiCDMADownLoad)

# udev rule: installed with the shared files always, and into the rules directory
# udev reads when the station is installed under /usr (or where MCDL_UDEV_RULES_DIR says).
# Relative to the prefix, so that a package build stages it with everything else.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(MCDL_UDEV_DEFAULT lib/udev/rules.d)
else()
  set(MCDL_UDEV_DEFAULT "")
endif()
set(MCDL_UDEV_RULES_DIR "${MCDL_UDEV_DEFAULT}" CACHE STRING "Where the install puts the udev rule, relative to the prefix or absolute (empty: only share/MultiCDMADownLoad/udev)")
install(FILES ${CMAKE_SOURCE_DIR}/resources/udev/70-multicdmadownload.rules DESTINATION share/MultiCDMADownLoad/udev)
if(MCDL_UDEV_RULES_DIR)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/udev/70-multicdmadownload.rules DESTINATION ${MCDL_UDEV_RULES_DIR})
endif()
