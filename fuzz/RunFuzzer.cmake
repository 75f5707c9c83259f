# Runs one fuzzer for a bounded time on a fresh copy of its seed corpus; fails on any crash,
# leak, timeout or out-of-memory, which libFuzzer reports through its exit status.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SEEDS}/ DESTINATION ${WORK})
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -max_len=65536 -print_final_stats=1 -artifact_prefix=${WORK}- ${WORK}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "fuzzer failed with status ${status}; see ${WORK}-crash-* or the log above")
endif()
