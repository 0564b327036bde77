# minizip for targets without a minizip package: built from the
# contrib/minizip directory of Debian's zlib source package, which
# "bash tools/setup.sh windows" fetches into build-deps/zlib.
set(KESTRANE_ZLIB_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build-deps/zlib
    CACHE PATH "Unpacked zlib source package with contrib/minizip")
set(minizip_dir ${KESTRANE_ZLIB_SOURCE_DIR}/contrib/minizip)
if(NOT EXISTS ${minizip_dir}/unzip.c)
  message(FATAL_ERROR "No minizip sources in ${minizip_dir}: run 'bash tools/setup.sh windows'")
endif()
add_library(kestrane_minizip STATIC ${minizip_dir}/ioapi.c ${minizip_dir}/unzip.c
                                    ${minizip_dir}/zip.c)
# Third-party code: its own warnings are not ours to fix.
target_compile_options(kestrane_minizip PRIVATE -w)
target_include_directories(kestrane_minizip SYSTEM PUBLIC ${minizip_dir})
target_link_libraries(kestrane_minizip PUBLIC ZLIB::ZLIB)
add_library(PkgConfig::MINIZIP ALIAS kestrane_minizip)
