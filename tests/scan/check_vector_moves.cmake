# Fails when the object code of the lane kernels holds an aligned vector
# move to or from a stack slot, which faults where the stack is not aligned
# as far as the vector (64-bit Windows). Run with -DOBJDUMP=... and
# -DOBJECTS=a;b;... (the kernels' objects are picked out by name).
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "md5_lanes_avx")
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object} OUTPUT_VARIABLE code RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]*v?mov(dqa|dqa32|dqa64|aps|apd)[ \t][^\n]*\\(%[re]?(sp|bp)[^\n]*" aligned "${code}")
  if(aligned)
    list(JOIN aligned "\n" lines)
    message(FATAL_ERROR "aligned vector moves to stack slots in ${object}:\n${lines}")
  endif()
  # The check means something only where the kernels use the stack at all.
  string(REGEX MATCHALL "v?movdqu(32|64)?[ \t][^\n]*\\(%[re]?(sp|bp)" spills "${code}")
  list(LENGTH spills count)
  message(STATUS "${object}: ${count} unaligned vector moves to stack slots, none aligned")
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no lane kernel objects among: ${OBJECTS}")
endif()
