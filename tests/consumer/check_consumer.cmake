# Runs after the consumer's build: the consumer's configuration looked for none of the program's or the
# tests' packages, its own sources' compile lines carry none of ua-inflect's private flags, and its
# programs run, the lookup against the fake dictionary server.
#   cmake -DBUILD_DIR=<consumer build> -DSOURCE_DIR=<consumer sources> -DFAKE_DICTIONARY_SERVER=<program>
#         -P check_consumer.cmake
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" searched REGEX "^(Qt6|GTest|benchmark|HTTPLIB|HUNSPELL)")
if(searched)
  message(FATAL_ERROR "The consumer's configuration looked for what only ua-inflect's own build needs:\n"
                      "${searched}")
endif()
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(checked 0)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  cmake_path(IS_PREFIX SOURCE_DIR "${file}" NORMALIZE mine)
  if(NOT mine)
    continue()
  endif()
  string(JSON command GET "${commands}" ${i} command)
  # The lookup's C++20 is the client's published standard, which its headers need; the shaping sources
  # stay at the consumer's C++17.
  set(standard "|-std=[a-z]+\\+\\+2[0-9a-z]")
  if(file MATCHES "/lookup\\.cpp$")
    set(standard "")
  endif()
  string(REGEX MATCHALL "(-W(all|extra|pedantic|error)[^ ]*|-fsanitize[^ ]*|-D_GLIBCXX_ASSERTIONS${standard})"
         leaked "${command}")
  if(leaked)
    message(FATAL_ERROR "ua-inflect's flags on the consumer's ${file}: ${leaked}\n${command}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "No compile line of the consumer's own sources in ${BUILD_DIR}/compile_commands.json")
endif()

execute_process(COMMAND "${BUILD_DIR}/uainflect_consumer" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "uainflect_consumer failed: ${status}")
endif()
execute_process(COMMAND "${BUILD_DIR}/uainflect_consumer_lookup" "${FAKE_DICTIONARY_SERVER}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "uainflect_consumer_lookup failed: ${status}")
endif()
