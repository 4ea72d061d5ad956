# Writes OUT: a header naming the SHA-256 of each tool program in FILES. The tools'
# bytes reach the station through the assembler's .incbin, which a compiler cache
# does not see; the stamp puts their identity into the preprocessed source, so a
# changed tool is never served from the cache as the old object.
set(stamp "")
foreach(file IN LISTS FILES)
  file(SHA256 "${file}" hash)
  string(APPEND stamp "${hash} ")
endforeach()
set(text "#define MCDL_TOOL_STAMP \"${stamp}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
