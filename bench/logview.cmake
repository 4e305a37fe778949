# The log viewer: opening log files of 1 and 10 MiB with the log line highlighting beside the same
# text in a bare QPlainTextEdit, and following a file that a writer grows by 10,000 lines a second
# beside the same lines given straight to appendPlainText.
zav_add_bench(bench_logview SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_logview.cpp LIBS journexcore)
