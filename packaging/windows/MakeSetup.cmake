# Run by CPack after the release zip (CPACK_POST_BUILD_SCRIPTS of
# packaging/Package.cmake): makes the per-user setup from the files the zip
# was made of, with makensis and packaging/windows/installer.nsi, beside the
# zip, and its SHA-256 in <name>.sha256 as the zip has.
#
# The CPACK_KVL_SETUP_* values come from packaging/Package.cmake through the
# CPack configuration.
foreach(kvl_name MAKENSIS SCRIPT FILE)
    if(NOT CPACK_KVL_SETUP_${kvl_name})
        message(FATAL_ERROR "setup: CPACK_KVL_SETUP_${kvl_name} is not set")
    endif()
endforeach()
if(NOT EXISTS "${CPACK_KVL_SETUP_MAKENSIS}")
    message(FATAL_ERROR "setup: makensis was not found; install Debian's nsis (bash scripts/setup.sh) "
                        "and configure again")
endif()

# The folder CPack installed the zip's files to.
set(kvl_files "${CPACK_TEMPORARY_DIRECTORY}")
foreach(kvl_name KVLPowerCtrl.exe README.txt LICENSE.txt)
    if(NOT EXISTS "${kvl_files}/${kvl_name}")
        message(FATAL_ERROR "setup: ${kvl_files} has no ${kvl_name}")
    endif()
endforeach()

set(kvl_setup "${CPACK_OUTPUT_FILE_PREFIX}/${CPACK_KVL_SETUP_FILE}")
file(REMOVE "${kvl_setup}" "${kvl_setup}.sha256")
execute_process(
    COMMAND "${CPACK_KVL_SETUP_MAKENSIS}" -V2 -WX -NOCD
            "-DVERSION=${CPACK_PACKAGE_VERSION}" "-DFILES=${kvl_files}" "-DOUTFILE=${kvl_setup}"
            "${CPACK_KVL_SETUP_SCRIPT}"
    RESULT_VARIABLE kvl_result
    OUTPUT_VARIABLE kvl_output
    ERROR_VARIABLE kvl_output)
if(NOT kvl_result EQUAL 0 OR NOT EXISTS "${kvl_setup}")
    message(FATAL_ERROR "setup: makensis failed (${kvl_result}):\n${kvl_output}")
endif()
file(SHA256 "${kvl_setup}" kvl_hash)
get_filename_component(kvl_setup_name "${kvl_setup}" NAME)
file(WRITE "${kvl_setup}.sha256" "${kvl_hash}  ${kvl_setup_name}\n")
message(STATUS "setup: ${kvl_setup} generated.")
