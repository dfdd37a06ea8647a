# The one INTERFACE target every project target links: standard, warnings, Qt safety defines.
option(POS_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(POS_SANITIZER "" CACHE STRING "Sanitizer to build with: address, thread or empty")

add_library(pos_common INTERFACE)
target_compile_features(pos_common INTERFACE cxx_std_20)
target_compile_options(pos_common INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(POS_WARNINGS_AS_ERRORS)
  target_compile_options(pos_common INTERFACE -Werror)
endif()
target_compile_definitions(pos_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  QT_STRICT_ITERATORS)

if(POS_SANITIZER STREQUAL "address")
  target_compile_options(pos_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(pos_common INTERFACE -fsanitize=address,undefined)
elseif(POS_SANITIZER STREQUAL "thread")
  target_compile_options(pos_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pos_common INTERFACE -fsanitize=thread)
endif()

# pos_layer(<target> <dir> <deps...> [EXCLUDE <file>...])
# Every .cpp/.h below <dir> belongs to the layer; new files need no edit here.
function(pos_layer name dir)
  cmake_parse_arguments(PARSE_ARGV 2 L "" "" "EXCLUDE")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.h" "${CMAKE_SOURCE_DIR}/${dir}/*.qrc")
  foreach(ex ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC pos_common ${L_UNPARSED_ARGUMENTS})
  else()
    add_library(${name} INTERFACE ${srcs})
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE pos_common ${L_UNPARSED_ARGUMENTS})
  endif()
endfunction()
