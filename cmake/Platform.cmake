# What the target system is: the processor, for the x86 vector files.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(BELZ_X86_64 ON)
else()
  set(BELZ_X86_64 OFF)
endif()
