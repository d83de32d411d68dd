# One whole describesystem run (the facts and the deployment results) under
# memcheck, against a fresh store of the sample data.
#
#   cmake -DVALGRIND=... -DMONCLI=... -DMONHUB=... -DNODES=... -DDEPLOYMENTS=...
#         -DWORK=dir -P memcheck_run.cmake
#
# Fails on any memcheck error or lost block, and also when a block that the
# plug-in allocated is still reachable at exit: the agent information record
# stays reachable through m_currentAgentInfo when a run forgets to release it,
# so "no leak" alone would not show that.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(db ${WORK}/hub.db)
foreach(step "init;${db}" "import;${db};${NODES}" "import-deployments;${db};${DEPLOYMENTS}")
  execute_process(COMMAND ${MONHUB} ${step} RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make the hub store ${db}: ${why}")
  endif()
endforeach()

set(log ${WORK}/memcheck.log)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MONCLI_HUB --unset=MONCLI_PLUGIN_PATH
          --unset=MONCLI_RESOURCE_PATH MONCLI_DB=${db} HOME=${WORK}
          XDG_CONFIG_HOME=${WORK}/config XDG_DATA_HOME=${WORK}/data
          ${VALGRIND} --leak-check=full --show-leak-kinds=all
          --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99
          --log-file=${log}
          ${MONCLI} describesystem -m orcl:lnxdb01:DB -d 1
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${log} report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "describesystem under memcheck ended with ${status}:\n${err}\n${report}")
endif()
if(NOT out MATCHES "Operating-system agent: lnxdb01:PV\n.*Deployment results of command 1:\n")
  message(FATAL_ERROR "describesystem under memcheck did not run to its end:\n${out}\n${err}")
endif()
# A block is the plug-in's when it or one of the next three frames after the
# allocator is the plug-in's code (blocks that the trace facility keeps for
# itself are allocated deeper down, inside a call the plug-in made).
set(frame "[^\n]*by 0x[0-9A-Fa-f]+: [^\n]*\n")
set(own "[^\n]*by 0x[0-9A-Fa-f]+: [^\n]*(wptclidsc_|libdescribesystem)[^\n]*")
string(REGEX MATCHALL
       "are still reachable in loss record[^\n]*\n[^\n]*at 0x[^\n]*\n(${frame})?(${frame})?(${frame})?${own}"
       held "${report}")
if(held)
  message(FATAL_ERROR "memory that describesystem allocated is held at exit:\n${report}")
endif()
