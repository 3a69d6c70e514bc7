# The build identifier of the version text (util/client_version.cpp): in a git checkout, the
# abbreviated commit at configure time; a source tree that is no checkout of its own (a release
# tarball, even one unpacked inside another repository) keeps the fixed identifier in the source.
# scripts/build configures on every run, so its builds name the commit they were built from.
# Included from src/.
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel
                  WORKING_DIRECTORY "${zorvane_SOURCE_DIR}"
                  OUTPUT_VARIABLE zorvane_git_toplevel OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE zorvane_git_status ERROR_QUIET)
  if(zorvane_git_status EQUAL 0)
    file(REAL_PATH "${zorvane_git_toplevel}" zorvane_git_toplevel)
    file(REAL_PATH "${zorvane_SOURCE_DIR}" zorvane_source_real)
  endif()
  if(zorvane_git_status EQUAL 0 AND zorvane_git_toplevel STREQUAL zorvane_source_real)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=7 HEAD
                    WORKING_DIRECTORY "${zorvane_SOURCE_DIR}"
                    OUTPUT_VARIABLE zorvane_build_id OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE zorvane_git_status ERROR_QUIET)
    if(zorvane_git_status EQUAL 0 AND zorvane_build_id MATCHES "^[0-9a-f]+$")
      set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/util/client_version.cpp"
        PROPERTIES COMPILE_DEFINITIONS "ZORVANE_BUILD_ID=\"${zorvane_build_id}\"")
      message(STATUS "Build identifier from git: ${zorvane_build_id}")
    endif()
  endif()
endif()
