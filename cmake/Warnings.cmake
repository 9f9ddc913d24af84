# Warnings for the project's own targets; errors too when UNDULOR_WERROR is on (CI).
function(undulor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Wunused -Woverloaded-virtual)
  if(UNDULOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
