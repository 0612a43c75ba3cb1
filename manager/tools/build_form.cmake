# Builds the form header: uic, whose every warning fails the build, then
# rewrite_form. Run as cmake -DUIC=.. -DREWRITE=.. -DFORM=.. -DOUTPUT=.. -P.
get_filename_component(raw_dir ${OUTPUT} DIRECTORY)
set(raw ${raw_dir}/uic_raw_${FORM_NAME}.h)
execute_process(COMMAND ${UIC} ${FORM} -o ${raw}
    RESULT_VARIABLE status ERROR_VARIABLE warnings OUTPUT_VARIABLE printed)
if(status OR warnings OR printed)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "uic on ${FORM} (status ${status}):\n${warnings}${printed}")
endif()
execute_process(COMMAND ${REWRITE} ${raw} ${OUTPUT} RESULT_VARIABLE status)
if(status)
    message(FATAL_ERROR "rewrite_form failed on ${FORM}")
endif()
