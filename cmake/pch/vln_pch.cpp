// The unit that compiles the project's precompiled headers (see cmake/Precompiled.cmake).
