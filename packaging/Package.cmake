# The release package of a Windows build, made by CPack:
#
#   cmake --build --preset i686 --target package
#
# gives build/i686/KVLPowerCtrl-<version>-win32.zip (win64 for the x86_64
# build), unpacking to the program, the user guide, the licence and the
# SHA-256 of each in SHA256SUMS, with no folder around them; its own SHA-256
# goes beside it in <name>.zip.sha256. After the zip the same files go into
# the per-user setup, KVLPowerCtrl-<version>-setup.exe (win64-setup for the
# x86_64 build), with its SHA-256 in <name>.exe.sha256
# (packaging/windows/MakeSetup.cmake). Included from the root list after the
# program's target is defined.

# Plain text for Windows users: CRLF line ends whatever the checkout has.
function(kvl_windows_text source destination)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${destination} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

set(kvl_package_texts ${CMAKE_BINARY_DIR}/package-texts)
kvl_windows_text(${CMAKE_SOURCE_DIR}/packaging/README.txt ${kvl_package_texts}/README.txt)
kvl_windows_text(${CMAKE_SOURCE_DIR}/LICENSE ${kvl_package_texts}/LICENSE.txt)

install(TARGETS KVLPowerCtrl RUNTIME DESTINATION .)
install(FILES ${kvl_package_texts}/README.txt ${kvl_package_texts}/LICENSE.txt DESTINATION .)
# After the files above, in the folder CPack installs them to; in the format
# sha256sum -c reads.
install(CODE [[
    set(kvl_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(kvl_sums "")
    foreach(kvl_name KVLPowerCtrl.exe README.txt LICENSE.txt)
        file(SHA256 "${kvl_root}/${kvl_name}" kvl_hash)
        string(APPEND kvl_sums "${kvl_hash}  ${kvl_name}\n")
    endforeach()
    file(WRITE "${kvl_root}/SHA256SUMS" "${kvl_sums}")
]])

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kvl_package_platform win32)
else()
    set(kvl_package_platform win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME KVLPowerCtrl)
set(CPACK_PACKAGE_VENDOR Korvalune)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Switches the power scheme by how busy the processor is")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME KVLPowerCtrl-${PROJECT_VERSION}-${kvl_package_platform})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

# The setup, made from the zip's files once CPack has made the zip. Debian's
# nsis gives makensis (scripts/setup.sh).
find_program(KVL_MAKENSIS makensis)
if(kvl_package_platform STREQUAL win32)
    set(CPACK_KVL_SETUP_FILE KVLPowerCtrl-${PROJECT_VERSION}-setup.exe)
else()
    set(CPACK_KVL_SETUP_FILE KVLPowerCtrl-${PROJECT_VERSION}-${kvl_package_platform}-setup.exe)
endif()
set(CPACK_KVL_SETUP_MAKENSIS "${KVL_MAKENSIS}")
set(CPACK_KVL_SETUP_SCRIPT ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/windows/MakeSetup.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi)
include(CPack)
