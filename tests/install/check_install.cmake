# Installs the build into a scratch prefix, then builds and runs a C host
# against it twice: through pkg-config and through the CMake package.
# -DBUILD=<build tree> -DSOURCE=<tests/install> -DSCRATCH=<empty folder to use>
file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

file(GLOB_RECURSE libs ${prefix}/*/libzva-mirabo-c-4.1.so*)
file(GLOB_RECURSE headers ${prefix}/include/zva_mirabo.h)
file(GLOB_RECURSE pc_files ${prefix}/*/pkgconfig/zva-mirabo-c-4.1.pc)
file(GLOB_RECURSE configs ${prefix}/*/cmake/zva_mirabo/zva_miraboConfig.cmake)
foreach(set libs headers pc_files configs)
  if(NOT ${set})
    message(FATAL_ERROR "nothing installed for ${set}")
  endif()
endforeach()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(libdir ${pc_dir} DIRECTORY)

# The soname carries the major version.
run(objdump -p ${libdir}/libzva-mirabo-c-4.1.so)
if(NOT run_output MATCHES "SONAME +libzva-mirabo-c-4\\.1\\.so\\.4")
  message(FATAL_ERROR "unexpected soname:\n${run_output}")
endif()

# pkg-config, from plain C.
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs zva-mirabo-c-4.1)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(cc -std=c99 -pedantic -Werror ${SOURCE}/consumer/host.c ${flags} -o ${SCRATCH}/host_pc)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run(${SCRATCH}/host_pc)

# The CMake package (4.1) serves a request of the same major version up to its
# own, and refuses a newer minor version or another major version.
set(consumer ${CMAKE_COMMAND} -S ${SOURCE}/consumer -B ${SCRATCH}/consumer -DCMAKE_PREFIX_PATH=${prefix})
foreach(request 3 5 4.2 4.1.1)
  execute_process(COMMAND ${consumer} -DZVA_REQUEST=${request}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "compatible with requested version")
    message(FATAL_ERROR "version ${request} was not refused (${rc}):\n${out}\n${err}")
  endif()
endforeach()
foreach(request 4.0 4.1 4)
  run(${consumer} -DZVA_REQUEST=${request})
endforeach()
run(${CMAKE_COMMAND} --build ${SCRATCH}/consumer)
run(${SCRATCH}/consumer/host)
