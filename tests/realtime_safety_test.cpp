// The audio thread's promise: processBlock allocates no memory and takes no lock, however
// the host drives it. Every allocation and mutex lock on the rendering thread is counted
// while the processor renders varied blocks with notes, controllers and a moving transport.

#include <gtest/gtest.h>

#include "tests/support/Render.h"
#include "tests/support/Signal.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void noteAllocation()
{
    if (countingThisThread)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator calls these for every allocation and release, whether made
// through malloc or operator new (the framework's HeapBlock calls malloc directly).
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t) { noteAllocation(); }
extern "C" void __sanitizer_free_hook(const volatile void*) { noteAllocation(); }
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p)
{
    if (p != nullptr)
        noteAllocation();
    __libc_free(p);
}
#endif

namespace
{
using MutexLock = int (*)(pthread_mutex_t*);
// Looked up before main, so the lookup itself never runs inside a counted section.
const MutexLock realMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (countingThisThread)
        locks.fetch_add(1, std::memory_order_relaxed);
    return realMutexLock(mutex);
}

namespace
{

using namespace talvo::test;

TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    ASSERT_NE(realMutexLock, nullptr);
    constexpr double rate = 48000.0;
    constexpr int maximumBlock = 512;

    talvo::TalvoAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, rate, maximumBlock);
    processor.prepareToPlay(rate, maximumBlock);
    setReal(processor, "seq_dir", 3.0f);
    setReal(processor, "seq_swing", 0.4f);
    setReal(processor, "seq_rate", 5.0f);
    setReal(processor, "mod1_src", 8.0f);
    setReal(processor, "mod1_dst", 13.0f); // Seq Rate
    setReal(processor, "mod1_amt", 0.5f);
    setReal(processor, "vco_hard_sync", 1.0f);

    FakePlayHead head;
    head.bpm = 174.0;
    processor.setPlayHead(&head);

    // Everything the host hands over is made before counting starts.
    const int sizes[] = { 1, 7, 64, 511, 512, 256, 33, 480 };
    std::vector<juce::MidiBuffer> midi(64);
    for (size_t i = 0; i < midi.size(); ++i)
    {
        if (i % 3 == 0)
            midi[i].addEvent(juce::MidiMessage::noteOn(1 + (int)i % 16, 40 + (int)i, (juce::uint8)100), 0);
        if (i % 7 == 0)
            midi[i].addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 0);
        if (i % 11 == 0)
            midi[i].addEvent(juce::MidiMessage::controllerEvent(3, 74, 64), 0);
        if (i % 5 == 0)
            midi[i].addEvent(juce::MidiMessage::pitchWheel(1, 9000), 0);
    }
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n : sizes)
        buffers.emplace_back(2, n);
    juce::MidiBuffer copy;
    copy.ensureSize(4096);

    ScopedFlushDenormals flush;
    countingThisThread = true;
    for (int block = 0; block < 3000; ++block)
    {
        const size_t which = (size_t)block % std::size(sizes);
        const int n = sizes[which];
        auto& buffer = buffers[which];
        head.playing = (block / 500) % 2 == 0;             // start and stop
        if (block % 777 == 0)
            head.ppq = 0.0;                                // loop back
        copy.clear();
        copy.addEvents(midi[(size_t)block % midi.size()], 0, -1, 0);
        const auto before = copy.getNumEvents();
        processor.processBlock(buffer, copy);
        EXPECT_EQ(copy.getNumEvents(), before);
        head.advance(n, rate);
    }
    countingThisThread = false;
    processor.setPlayHead(nullptr);

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
}

} // namespace
