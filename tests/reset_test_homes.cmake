# Empties the tests' homes and makes one for each test: -DROOT=folder -DNAMES=file of test names.
file(REMOVE_RECURSE ${ROOT})
file(READ ${NAMES} names)
foreach(name IN LISTS names)
  file(MAKE_DIRECTORY ${ROOT}/${name}/etc/carvisk)
endforeach()
