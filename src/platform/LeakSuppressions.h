#pragma once
// Sanitizer builds: system libraries that SDL loads (D-Bus, X11, Mesa,
// fontconfig) keep allocations until the process ends, which are not the
// program's leaks. The one list for the game and every test binary, each of
// which hands it to LeakSanitizer from its __lsan_default_suppressions().
inline const char* systemLeakSuppressions()
{
    return "leak:libdbus\n"
           "leak:libX11\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           "leak:_dl_init\n"
           "leak:libfontconfig\n"
           "leak:libSDL2\n"
           "leak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\n"
           "leak:_dlerror_run\n"
           "leak:_dl_exception_create\n";
}
