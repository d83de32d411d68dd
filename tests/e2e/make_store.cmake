# Makes a hub store of the sample nodes: cmake -DMONHUB=... -DDB=... -DNODES=... -P make_store.cmake
file(REMOVE ${DB} ${DB}.credentials)
execute_process(COMMAND ${MONHUB} init ${DB} RESULT_VARIABLE init)
execute_process(COMMAND ${MONHUB} import ${DB} ${NODES} RESULT_VARIABLE import)
if(NOT init EQUAL 0 OR NOT import EQUAL 0)
  message(FATAL_ERROR "cannot make the hub store ${DB}")
endif()
