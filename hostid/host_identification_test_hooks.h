// host_identification_test_hooks.h - what the native build lets a test reset.
//
// Only the native build has this (host_identification_posix.cpp); the module
// that ships keeps its answer for as long as it stays loaded.
#pragma once

// Forgets the cached host, so that the next question reads the version
// resource again.
void ResetHostIdentification();
