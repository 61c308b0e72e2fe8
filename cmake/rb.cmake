# rb_add_tests(<label> <target> SOURCES ... LIBS ...)
# One GoogleTest executable per folder; every test carries the folder's label.
function(rb_add_tests label target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Every test program that stands on the kit drives its modal loops with the kit's test driver.
  if(TARGET rt_kit_testing)
    target_link_libraries(${target} PRIVATE rt_kit_testing)
  endif()
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
