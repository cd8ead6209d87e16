# README.md shows each recipe under examples/ whole, as one code block, so
# that what a user copies is what the engine tests run.
# cmake -DSOURCE=<source dir> -P readme_recipes.cmake
file(READ ${SOURCE}/README.md readme)
file(GLOB recipes LIST_DIRECTORIES false ${SOURCE}/examples/*) # the recipes, not the projects in examples/cpp and examples/python
list(LENGTH recipes count)
if(count EQUAL 0)
  message(FATAL_ERROR "no recipes under ${SOURCE}/examples")
endif()
set(missing "")
foreach(recipe ${recipes})
  file(READ ${recipe} text)
  string(FIND "${readme}" "\n```\n${text}```\n" at)
  if(at EQUAL -1)
    file(RELATIVE_PATH name ${SOURCE} ${recipe})
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "README.md does not show these as they are, each as one code block: ${missing}")
endif()
message(STATUS "README.md shows all ${count} recipes under examples/ as they are")
