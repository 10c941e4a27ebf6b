# Compiles, with the include path and flags of the dataset core, first every header of the
# engine's face (which must compile), then one include of each of the engine's inside headers
# below (each of which must be refused for want of the file).
# Run by CTest: cmake -DCOMPILER=... -DSTANDARD=... -DINCLUDES=a|b -DFACE=a.h|b.h -DWORK=dir -P this.
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" face "${FACE}")
set(flags -std=${STANDARD} -fsyntax-only)
foreach(dir IN LISTS includes)
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(probe name text out_result out_error)
  file(WRITE ${WORK}/${name}.cpp "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/${name}.cpp RESULT_VARIABLE result ERROR_VARIABLE error)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

set(text "#include \"data/core/dataset.h\"\n")
foreach(header IN LISTS face)
  string(APPEND text "#include \"engine/${header}\"\n")
endforeach()
probe(face_probe "${text}" result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The engine's face does not compile on its own:\n${error}")
endif()

foreach(inside engine/sqlite/sqlite_statement.h engine/sqlite/sqlite_table.h engine/postgres/pg_session.h
               engine/driver.h engine/driver_registry.h libpq-fe.h)
  string(MAKE_C_IDENTIFIER "${inside}" name)
  probe(${name} "#include \"data/core/dataset.h\"\n#include \"${inside}\"\n" result error)
  if(result EQUAL 0)
    message(FATAL_ERROR "The dataset core can include ${inside}, which is the engine's inside.")
  endif()
  if(NOT error MATCHES "No such file or directory")
    message(FATAL_ERROR "Including ${inside} failed for another reason than a missing file:\n${error}")
  endif()
endforeach()
