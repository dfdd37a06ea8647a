# The one INTERFACE target every project target links: standard, warnings, Qt safety defines.
option(POS_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(POS_SANITIZER "" CACHE STRING "Sanitizer to build with: address, thread or empty")

# pos_common_plain is the same without the sanitizers: what the sanitizer stage builds uninstrumented.
add_library(pos_common_plain INTERFACE)
target_compile_features(pos_common_plain INTERFACE cxx_std_20)
target_compile_options(pos_common_plain INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(POS_WARNINGS_AS_ERRORS)
  target_compile_options(pos_common_plain INTERFACE -Werror)
endif()
target_compile_definitions(pos_common_plain INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  QT_STRICT_ITERATORS)

# GCC collects its heap several times a unit and frees little of it: a batch keeps most of what it
# allocates. Collecting only past 512 MB, and then after a fourfold growth, spares 6-10 % of a batch's
# compile time for up to half as much memory again per compiler; meant for a build of few jobs.
option(POS_GCC_LARGE_HEAP "Let GCC collect its heap less often (more memory per compiler)" OFF)
if(POS_GCC_LARGE_HEAP AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pos_common_plain INTERFACE --param=ggc-min-expand=400 --param=ggc-min-heapsize=524288)
endif()

# lld links the hundred-odd test programs several times faster than the default linker.
option(POS_LLD "Link with lld when it is installed" ON)
if(POS_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld POS_HAVE_LLD)
  if(POS_HAVE_LLD)
    target_link_options(pos_common_plain INTERFACE -fuse-ld=lld)
  endif()
endif()

add_library(pos_common INTERFACE)
target_link_libraries(pos_common INTERFACE pos_common_plain)

if(POS_SANITIZER STREQUAL "address")
  # GCC's "undefined" leaves out float-to-integer overflow. Any report ends the program, so a test that
  # meets undefined behaviour fails instead of printing a line and passing.
  set(_pos_asan -fsanitize=address,undefined,float-cast-overflow)
  target_compile_options(pos_common INTERFACE ${_pos_asan} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(pos_common INTERFACE ${_pos_asan})
elseif(POS_SANITIZER STREQUAL "thread")
  target_compile_options(pos_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pos_common INTERFACE -fsanitize=thread)
endif()

# Precompiled headers: what nearly every file of a layer parses (Qt, the JSON library, the
# logger, the standard library) is parsed once per target. Only system headers go in, named with
# angle brackets, so the generated header is the same text in every checkout and the compiler cache
# can share objects between clones. Off by default: in batches a unit spends a tenth of its time
# parsing, and building the headers costs about what they save (on two cores and on six alike); and
# without them every build, whatever its batch size, fails on a file that does not include what it uses.
option(POS_PCH "Precompile the heavy third-party headers" OFF)
set(POS_PCH_STD <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex> <optional> <set>
    <stdexcept> <string> <string_view> <unordered_map> <utility> <vector>)
# The Qt sets name the headers the layers use most, not the module headers: a precompiled header is
# loaded whole by every unit that uses it, and the module headers (QtWidgets and the like) are three
# times the size.
set(POS_PCH_QTCORE <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile>
    <QFileInfo> <QHash> <QList> <QLocale> <QMap> <QMetaType> <QObject> <QPointer> <QRegularExpression>
    <QSaveFile> <QSet> <QString> <QStringList> <QThreadPool> <QTimer> <QUrl> <QUuid> <QVariant>)
set(POS_PCH_JSON <nlohmann/json.hpp>)
set(POS_PCH_LOG <spdlog/spdlog.h>)
set(POS_PCH_GUI <QFont> <QFontMetrics> <QGuiApplication> <QIcon> <QImage> <QKeyEvent> <QPageLayout> <QPainter>
    <QPalette> <QPdfWriter> <QPixmap> <QTextCursor> <QTextDocument> <QPrinter>)
set(POS_PCH_WIDGETS <QAbstractItemView> <QApplication> <QCheckBox> <QComboBox> <QDateEdit> <QDialog>
    <QDialogButtonBox> <QDoubleSpinBox> <QFileDialog> <QFormLayout> <QFrame> <QGridLayout> <QHBoxLayout>
    <QHeaderView> <QLabel> <QLineEdit> <QMessageBox> <QPlainTextEdit> <QPushButton> <QRadioButton>
    <QScrollArea> <QSpinBox> <QStackedWidget> <QStyle> <QTabWidget> <QTableWidget> <QToolButton>
    <QVBoxLayout> <QWidget>)
set(POS_PCH_HTTP <httplib.h>)

# pos_pch(<target> <set>...): precompile the named sets (STD QTCORE JSON LOG GUI WIDGETS HTTP).
function(pos_pch target)
  if(NOT POS_PCH)
    return()
  endif()
  set(headers)
  foreach(set_name ${ARGN})
    list(APPEND headers ${POS_PCH_${set_name}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# pos_pch_from(<target> <owner>): reuse the owner's precompiled headers (every compile flag must match;
# -Winvalid-pch with -Werror says so when it does not).
function(pos_pch_from target owner)
  if(POS_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# pos_layer(<target> <dir> <deps...> [PCH <set>... | PCH_FROM <target>] [EXCLUDE <file>...] [UNITY])
# Every .cpp/.h below <dir> belongs to the layer; new files need no edit here. UNITY compiles the files
# in batches (pos_unity).
function(pos_layer name dir)
  cmake_parse_arguments(PARSE_ARGV 2 L "UNITY" "PCH_FROM" "EXCLUDE;PCH")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.h" "${CMAKE_SOURCE_DIR}/${dir}/*.qrc")
  foreach(ex ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  set(qrcs ${srcs})
  list(FILTER qrcs INCLUDE REGEX "\\.qrc$")
  if(cpps AND qrcs)
    list(FILTER srcs EXCLUDE REGEX "\\.qrc$")
  endif()
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC pos_common ${L_UNPARSED_ARGUMENTS})
    # The layer's resources compile in a target of their own that links nothing built here: a resource
    # step of the layer itself would wait for every library the layer links, and the layer's files and
    # every layer above it with it. Their objects still go into the layer's library.
    if(qrcs)
      add_library(${name}_resources OBJECT ${qrcs})
      set_target_properties(${name}_resources PROPERTIES AUTOMOC OFF AUTORCC ON)
      target_link_libraries(${name}_resources PRIVATE pos_common Qt6::Core)
      target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}_resources>)
    endif()
    if(L_PCH)
      pos_pch(${name} ${L_PCH})
    elseif(L_PCH_FROM)
      pos_pch_from(${name} ${L_PCH_FROM})
    endif()
    if(L_UNITY)
      pos_unity(${name})
      set_property(GLOBAL APPEND PROPERTY POS_UNITY_FOLDERS "${CMAKE_SOURCE_DIR}/${dir}")
    endif()
  else()
    add_library(${name} INTERFACE ${srcs})
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE pos_common ${L_UNPARSED_ARGUMENTS})
  endif()
endfunction()


# pos_moc_collection_without_pch(<program>): test and bench files include their moc output themselves,
# so a program's generated moc collection file is all but empty; compiled on its own (batching off),
# loading the precompiled header for it would cost seconds. In batches it joins a batch (pos_unity).
function(pos_moc_collection_without_pch target)
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
                              TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Batched compilation: GCC instantiates the same Qt and JSON templates again in every file, and that is
# most of a file's compile time; compiling a target's files sixteen to a unit pays for it once per batch.
# The batch files include their sources by a path relative to the build folder, so a batch compiles to the
# same object in every clone and the compiler cache shares it. The sources stay in the target (moc scans
# them, editors list them) but are not compiled on their own. Files of one batch share one translation
# unit: two files of a target must not define file-local functions of the same name (scripts/check-local-names).
option(POS_UNITY "Compile each target's source files in batches" ON)
set(POS_UNITY_BATCH 16 CACHE STRING "Source files per batch")

# pos_unity(<target> [BATCH <n>]): compile the target's .cpp files in batches of <n> (POS_UNITY_BATCH).
# A source with the property POS_OWN_UNIT compiles on its own.
function(pos_unity target)
  if(NOT POS_UNITY)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 U "" "BATCH" "")
  if(NOT U_BATCH)
    set(U_BATCH ${POS_UNITY_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(cpps)
  foreach(src ${sources})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${source_dir}/${src}")
    endif()
    get_source_file_property(own "${src}" TARGET_DIRECTORY ${target} POS_OWN_UNIT)
    if(own)
      continue()
    endif()
    list(APPEND cpps "${src}")
  endforeach()
  list(SORT cpps)
  list(LENGTH cpps count)
  if(count LESS 2)
    return()
  endif()
  set(dir "${binary_dir}/${target}_unity")
  set(batch 0)
  set(in_batch 0)
  set(text "")
  set(batches)
  foreach(src ${cpps})
    file(RELATIVE_PATH rel "${dir}" "${src}")
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL U_BATCH)
      file(CONFIGURE OUTPUT "${dir}/batch_${batch}.cpp" CONTENT "${text}" @ONLY)
      list(APPEND batches "${dir}/batch_${batch}.cpp")
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(text "")
    endif()
  endforeach()
  # moc's collection file joins the last batch rather than paying for the shared templates once more.
  get_target_property(automoc ${target} AUTOMOC)
  set(moc_collection "${binary_dir}/${target}_autogen/mocs_compilation.cpp")
  if(automoc)
    file(RELATIVE_PATH rel "${dir}" "${moc_collection}")
    string(APPEND text "#include \"${rel}\"\n")
    set_source_files_properties("${moc_collection}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  if(NOT text STREQUAL "")
    file(CONFIGURE OUTPUT "${dir}/batch_${batch}.cpp" CONTENT "${text}" @ONLY)
    list(APPEND batches "${dir}/batch_${batch}.cpp")
  endif()
  set_source_files_properties(${cpps} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
  # GCC spares a file's own unnamed-namespace types this warning; an included file is not spared.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Every target runs moc through cmake/moc.sh.in, which leaves out the compiler's implicit include
# folders: with them moc parses the standard library and the system headers for every file it reads.
option(POS_MOC_SYSTEM_HEADERS "Let moc read the compiler's own include folders" OFF)
function(pos_moc_without_system_headers)
  if(POS_MOC_SYSTEM_HEADERS)
    return()
  endif()
  get_target_property(POS_MOC_REAL Qt6::moc IMPORTED_LOCATION)
  set(drop)
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(APPEND drop "-I${dir}")
  endforeach()
  list(JOIN drop "|" POS_MOC_DROP)
  set(wrapper "${CMAKE_BINARY_DIR}/pos-moc")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/moc.sh.in" "${wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  pos_moc_set_executable("${CMAKE_SOURCE_DIR}" "${wrapper}")
endfunction()

function(pos_moc_set_executable dir wrapper)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    pos_moc_set_executable("${sub}" "${wrapper}")
  endforeach()
endfunction()

# pos_link_client(<program>): links the client's layers into <program>, naming Qt's Widgets, Gui and
# Core first. The dynamic linker looks each symbol a library needs up in the program's libraries in the
# order the program names them; most of what Qt's own libraries and the program look up is in those
# three, and named after the dozen others they were passed over each time (9 % of the loader's
# instructions at start).
# (They go on the link line as options, before the objects: the libraries linked after them name Qt again,
# which is harmless.)
function(pos_link_client target)
  target_link_libraries(${target} PRIVATE pos_app)
  # A sanitizer's runtime must stay the program's first library.
  if(POS_SANITIZER STREQUAL "")
    target_link_options(${target} PRIVATE $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Core>)
  endif()
endfunction()
