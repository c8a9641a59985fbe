# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the build settings (the port address, the delay factor, the FTDI boards' pause) and refuses values the tool cannot use.
# Included by the top-level CMakeLists.txt; also runs alone: cmake -DSTUDIO2DUMP_PORT=... -DSTUDIO2DUMP_DELAYTIME=... -P cmake/settings.cmake

# HEXONLY: the setting is an address, given in 0x form only, as the tool prints it.
function(studio2dump_setting NAME VALUE LOW HIGH WHY HEXONLY)
  # Decimal or 0x-hexadecimal digits only: no sign, no expression, nothing CMake's math() would wrap.
  if(NOT VALUE MATCHES "^(0[xX][0-9A-Fa-f]+|[0-9]+)$")
    if(HEXONLY)
      message(FATAL_ERROR "${NAME} is '${VALUE}': give the address in hexadecimal with 0x, from ${LOW} to ${HIGH} (${WHY}).")
    endif()
    message(FATAL_ERROR "${NAME} is '${VALUE}': give a whole number, decimal or 0x-hexadecimal, from ${LOW} to ${HIGH} (${WHY}).")
  endif()
  # An address is given in 0x form only: the tool prints addresses in hexadecimal ("Port Address =
  # 378"), the kernel's base-addr files in decimal, so a bare number could be either reading. The
  # advice offers each reading that lies in range, in a form this check accepts.
  if(HEXONLY AND VALUE MATCHES "^[0-9]+$")
    string(REGEX REPLACE "^0+" "" DECIMAL "${VALUE}")
    if(DECIMAL STREQUAL "")
      set(DECIMAL 0)
    endif()
    set(WHYNOT "give the address in hexadecimal with 0x, as the tool's own messages and --version do")
    if(VALUE MATCHES "^0.")
      set(WHYNOT "a leading zero can be read as octal or as decimal; give the address in hexadecimal with 0x")
    endif()
    set(ADVICE "")
    string(LENGTH "${DECIMAL}" LENGTH)
    if(LENGTH LESS 9)
      math(EXPR LOWNUMBER "${LOW}")
      math(EXPR HIGHNUMBER "${HIGH}")
      math(EXPR ASHEXADECIMAL "0x${DECIMAL}")
      if(NOT ASHEXADECIMAL LESS LOWNUMBER AND NOT ASHEXADECIMAL GREATER HIGHNUMBER)
        list(APPEND ADVICE "-D${NAME}=0x${DECIMAL} if ${VALUE} is hexadecimal (as the tool prints it)")
      endif()
      if(NOT DECIMAL LESS LOWNUMBER AND NOT DECIMAL GREATER HIGHNUMBER)
        math(EXPR ASHEX "${DECIMAL}" OUTPUT_FORMAT HEXADECIMAL)
        list(APPEND ADVICE "-D${NAME}=${ASHEX} if it is decimal (as the kernel's base-addr files give it)")
      endif()
    endif()
    if(NOT ADVICE)
      message(FATAL_ERROR "${NAME} is '${VALUE}': out of range read either way, it must lie from ${LOW} to ${HIGH} (${WHY}).")
    endif()
    list(JOIN ADVICE ", " ADVICE)
    message(FATAL_ERROR "${NAME} is '${VALUE}': ${WHYNOT}: ${ADVICE}.")
  endif()
  # A leading zero reads as octal to the compiler and as decimal here: one number must mean one thing.
  if(VALUE MATCHES "^0[0-9]+$")
    string(REGEX REPLACE "^0+" "" DECIMAL "${VALUE}")
    if(DECIMAL STREQUAL "")
      set(DECIMAL 0)
    endif()
    message(FATAL_ERROR "${NAME} is '${VALUE}': a leading zero can be read as octal or as decimal; write ${DECIMAL} for decimal, or the 0x form.")
  endif()
  string(REGEX REPLACE "^0[xX]0*|^0+" "" DIGITS "${VALUE}")
  string(LENGTH "${DIGITS}" LENGTH)
  if(LENGTH GREATER 10)
    message(FATAL_ERROR "${NAME} is '${VALUE}': out of range, it must lie from ${LOW} to ${HIGH} (${WHY}).")
  endif()
  math(EXPR NUMBER "${VALUE}")
  math(EXPR LOWNUMBER "${LOW}")
  math(EXPR HIGHNUMBER "${HIGH}")
  if(NUMBER LESS LOWNUMBER OR NUMBER GREATER HIGHNUMBER)
    message(FATAL_ERROR "${NAME} is '${VALUE}': out of range, it must lie from ${LOW} to ${HIGH} (${WHY}).")
  endif()
  set(${NAME}_NUMBER "${NUMBER}" PARENT_SCOPE)
endfunction()

studio2dump_setting(STUDIO2DUMP_PORT "${STUDIO2DUMP_PORT}" 0x001 0xFFFD
  "the data register's I/O address; the status and control registers sit one and two above it" TRUE)
studio2dump_setting(STUDIO2DUMP_DELAYTIME "${STUDIO2DUMP_DELAYTIME}" 0 2147483647
  "each pause counts this many steps plus one; a negative factor would make a pause 2^32 steps long" FALSE)
if(DEFINED STUDIO2DUMP_GPIOPAUSE)
  studio2dump_setting(STUDIO2DUMP_GPIOPAUSE "${STUDIO2DUMP_GPIOPAUSE}" 520 1000000
    "the GPIO back end's pause in nanoseconds; below 520 the adapter's parts cannot follow" FALSE)
endif()
if(DEFINED STUDIO2DUMP_ARDUINOPAUSE)
  studio2dump_setting(STUDIO2DUMP_ARDUINOPAUSE "${STUDIO2DUMP_ARDUINOPAUSE}" 520 4000000
    "the Arduino back end's pause in nanoseconds; below 520 the adapter's parts cannot follow, past 4 ms the board's count of cycles overflows" FALSE)
endif()
if(DEFINED STUDIO2DUMP_WIRETIME)
  studio2dump_setting(STUDIO2DUMP_WIRETIME "${STUDIO2DUMP_WIRETIME}" 1 1000000
    "the FTDI back end's pause in nanoseconds on the wire; past a millisecond a dump takes minutes" FALSE)
endif()

# The port address as the tool prints it (0x%03x), for the manual page.
math(EXPR STUDIO2DUMP_PORT_HEX "${STUDIO2DUMP_PORT_NUMBER}" OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${STUDIO2DUMP_PORT_HEX}" 2 -1 STUDIO2DUMP_PORT_HEX)
string(TOLOWER "${STUDIO2DUMP_PORT_HEX}" STUDIO2DUMP_PORT_HEX)
while(STUDIO2DUMP_PORT_HEX MATCHES "^.?.?$")
  string(PREPEND STUDIO2DUMP_PORT_HEX 0)
endwhile()
set(STUDIO2DUMP_PORT_TEXT "0x${STUDIO2DUMP_PORT_HEX}")
