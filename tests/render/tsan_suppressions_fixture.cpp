// ThreadSanitizer hook. The software driver (with its LLVM) and the validation
// layer are not instrumented and lock with futex-based mutexes TSan cannot see, so Vulkan
// calls that the API lets two threads make at once (creating views, recording
// into separate command buffers) show up as races inside them. Races in the
// program's own code are still reported. Unused without TSan.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libVkLayer_khronos_validation.so\n"
           "race:libvulkan_lvp.so\n"
           "race:libgallium\n"
           "race:libLLVM\n";
}
