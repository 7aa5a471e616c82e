# Querbau für 64-bit-Windows mit mingw-w64 (Debian: g++-mingw-w64-x86-64).
# Die -posix-Variante, damit std::thread im Testhost (.exe) zur Verfügung steht;
# winpthreads wird statisch gelinkt, die DLL braucht keine Laufzeit-DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_praefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_praefix}-gcc-posix ${_praefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_praefix}-g++-posix ${_praefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_praefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_praefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
