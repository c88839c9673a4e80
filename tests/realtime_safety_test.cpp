// The audio thread's promise: processBlock allocates no memory, takes no lock and makes no
// system call that posts, waits or does I/O, however the host drives it. Each driving case
// renders on a thread of its own, as a host's rendering thread does, with every allocation,
// mutex lock and such system call on that thread counted.
//
// The only locks allowed are those the framework itself takes to tell a parameter's listeners
// of a change (the parameter's own listener lock and the parameter tree's): every notified
// change takes them inside the framework, whether it comes from host automation applied by
// the VST3 wrapper or from a bound controller. They are measured first, for every parameter,
// with the instrument's own listener detached, and counted apart.

#include <gtest/gtest.h>

#include "tests/support/Render.h"
#include "tests/support/Signal.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <set>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };
std::atomic<int> systemCalls { 0 };

// The mutexes locked while counting, in order; a fixed array, so recording allocates nothing.
constexpr int maxRecordedLocks = 1 << 18;
std::array<std::atomic<const void*>, maxRecordedLocks> lockedMutexes {};
std::atomic<int> lockCount { 0 };

void noteAllocation()
{
    if (countingThisThread)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void noteLock(const void* mutex)
{
    if (!countingThisThread)
        return;
    const int index = lockCount.fetch_add(1, std::memory_order_relaxed);
    if (index < maxRecordedLocks)
        lockedMutexes[(size_t)index].store(mutex, std::memory_order_relaxed);
}

void noteSystemCall()
{
    if (countingThisThread)
        systemCalls.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a function this program replaces, looked up before main so that the
// lookup never runs inside a counted section.
template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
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
const auto realMutexLock = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
const auto realMutexTryLock = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
const auto realReadLock = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
const auto realWriteLock = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
const auto realWritev = next<ssize_t (*)(int, const iovec*, int)>("writev");
const auto realRead = next<ssize_t (*)(int, void*, size_t)>("read");
const auto realSend = next<ssize_t (*)(int, const void*, size_t, int)>("send");
const auto realSendTo = next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
const auto realSendMsg = next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
const auto realPoll = next<int (*)(pollfd*, nfds_t, int)>("poll");
const auto realNanosleep = next<int (*)(const timespec*, timespec*)>("nanosleep");
const auto realClockNanosleep = next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
const auto realSchedYield = next<int (*)()>("sched_yield");
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    noteLock(mutex);
    return realMutexLock(mutex);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    noteLock(mutex);
    return realMutexTryLock(mutex);
}
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    noteLock(lock);
    return realReadLock(lock);
}
extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    noteLock(lock);
    return realWriteLock(lock);
}
extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    noteSystemCall();
    return realWrite(fd, data, size);
}
extern "C" ssize_t writev(int fd, const iovec* parts, int count)
{
    noteSystemCall();
    return realWritev(fd, parts, count);
}
extern "C" ssize_t read(int fd, void* data, size_t size)
{
    noteSystemCall();
    return realRead(fd, data, size);
}
extern "C" ssize_t send(int fd, const void* data, size_t size, int flags)
{
    noteSystemCall();
    return realSend(fd, data, size, flags);
}
extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length)
{
    noteSystemCall();
    return realSendTo(fd, data, size, flags, to, length);
}
extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    noteSystemCall();
    return realSendMsg(fd, message, flags);
}
extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    noteSystemCall();
    return realPoll(fds, count, timeout);
}
extern "C" int nanosleep(const timespec* duration, timespec* remaining)
{
    noteSystemCall();
    return realNanosleep(duration, remaining);
}
extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* duration, timespec* remaining)
{
    noteSystemCall();
    return realClockNanosleep(clock, flags, duration, remaining);
}
extern "C" int sched_yield()
{
    noteSystemCall();
    return realSchedYield();
}

namespace
{

using namespace talvo::test;
using talvo::TalvoAudioProcessor;

constexpr double rate = 48000.0;
constexpr int maximumBlock = 512;
constexpr int blocksPerCase = 600;

// Block sizes the host hands over in turn: odd ones, the prepared maximum, and blocks longer
// than it, which the processor renders in chunks of the maximum.
constexpr int blockSizes[] = { 1, 7, 64, 511, 512, 256, 33, 480, 513, 1500 };

// Counts the notified changes of the parameters it listens to; called inside the framework's
// listener lock, it takes none of its own.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { changes.fetch_add(1, std::memory_order_relaxed); }
    void parameterGestureChanged(int, bool) override {}
    std::atomic<int> changes { 0 };
};

// As the VST3 wrapper applies a host's parameter change before a block: on the rendering
// thread, only when the value differs, setting it and calling its listeners.
void automate(juce::AudioProcessorParameter& parameter, float normalised)
{
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost(normalised);
}

// A normalised value that moves from block to block, different for each parameter.
float sweep(int block, int parameterIndex)
{
    return (float)((block * 37 + parameterIndex * 11) % 101) / 100.0f;
}

void captureBothSnapshots(TalvoAudioProcessor& processor)
{
    setReal(processor, "vcf_cutoff", 300.0f);
    processor.morphState.captureA();
    setReal(processor, "vcf_cutoff", 3000.0f);
    processor.morphState.captureB();
}

// The notes, all-sound-off, pitch bend and unbound controller every case plays.
void addPlaying(int block, juce::MidiBuffer& midi)
{
    if (block % 3 == 0)
        midi.addEvent(juce::MidiMessage::noteOn(1 + block % 16, 40 + block % 40, (juce::uint8)100), 0);
    if (block % 7 == 0)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 0);
    if (block % 11 == 0)
        midi.addEvent(juce::MidiMessage::controllerEvent(3, 80, 64), 0);
    if (block % 5 == 0)
        midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 0);
}

struct DrivingCase
{
    const char* what;
    bool changesParameters; // whether the case makes notified parameter changes
    // On the message thread, before rendering starts.
    std::function<void(TalvoAudioProcessor&)> setUp;
    // The block's MIDI besides the playing, made before rendering starts.
    std::function<void(int block, juce::MidiBuffer&)> addMidi;
    // On the rendering thread before each block, as the host or the editor would act then.
    std::function<void(TalvoAudioProcessor&, int block)> beforeBlock;
    // The editor's actions that the rendering thread does for it, outside the counting.
    std::function<void(TalvoAudioProcessor&, int block)> editorAction;
    // Whether the case plays the notes, all-sound-off and controllers every case shares.
    bool playsAlong = true;
};

struct Counts
{
    int allocations = 0;
    int listenerLocks = 0; // the framework's, telling listeners of a change
    int otherLocks = 0;
    int systemCalls = 0;
    int changes = 0;
    std::int64_t skippedSilentFrames = 0; // host samples whose silent voice the engine skipped
    std::int64_t caughtUpSamples = 0;     // voice samples that catch-ups rendered again
};

// The mutexes the framework locks to tell the listeners of each parameter of a change,
// measured on this thread with the morph state, the instrument's own listener, detached. Each
// parameter is moved and moved back, so that every listener sees a change.
std::set<const void*> frameworkListenerLocks(TalvoAudioProcessor& processor)
{
    auto* morph = processor.apvts.getParameter("morph");
    morph->removeListener(&processor.morphState);

    lockCount = 0;
    countingThisThread = true;
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        parameter->setValueNotifyingHost(value < 0.5f ? 1.0f : 0.0f);
        parameter->setValueNotifyingHost(value);
    }
    countingThisThread = false;

    std::set<const void*> mutexes;
    for (int i = 0; i < std::min(lockCount.load(), maxRecordedLocks); ++i)
        mutexes.insert(lockedMutexes[(size_t)i].load());

    morph->addListener(&processor.morphState);
    return mutexes;
}

Counts drive(const DrivingCase& c)
{
    auto processor = std::make_unique<TalvoAudioProcessor>();
    processor->setPlayConfigDetails(0, 2, rate, maximumBlock);
    processor->prepareToPlay(rate, maximumBlock);
    setReal(*processor, "seq_dir", 3.0f);
    setReal(*processor, "seq_swing", 0.4f);
    setReal(*processor, "seq_rate", 5.0f);
    setReal(*processor, "mod1_src", 8.0f);
    setReal(*processor, "mod1_dst", 13.0f); // Seq Rate
    setReal(*processor, "mod1_amt", 0.5f);
    setReal(*processor, "vco_hard_sync", 1.0f);
    if (c.setUp)
        c.setUp(*processor);
    const auto frameworkLocks = frameworkListenerLocks(*processor);

    ChangeCounter counter;
    for (auto* parameter : processor->getParameters())
        parameter->addListener(&counter);

    FakePlayHead head;
    head.bpm = 174.0;
    processor->setPlayHead(&head);

    // Everything the host hands over is made before counting starts.
    std::vector<juce::MidiBuffer> midi((size_t)blocksPerCase);
    for (int block = 0; block < blocksPerCase; ++block)
    {
        if (c.addMidi)
            c.addMidi(block, midi[(size_t)block]);
        if (c.playsAlong)
            addPlaying(block, midi[(size_t)block]);
    }
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n : blockSizes)
        buffers.emplace_back(2, n);

    allocations = 0;
    systemCalls = 0;
    lockCount = 0;
    std::thread rendering([&] {
        ScopedFlushDenormals flush;
        juce::MidiBuffer copy;
        copy.ensureSize(4096);
        countingThisThread = true;
        for (int block = 0; block < blocksPerCase; ++block)
        {
            if (c.editorAction)
            {
                countingThisThread = false;
                c.editorAction(*processor, block);
                countingThisThread = true;
            }
            if (c.beforeBlock)
                c.beforeBlock(*processor, block);

            const size_t which = (size_t)block % std::size(blockSizes);
            auto& buffer = buffers[which];
            head.playing = (block / 200) % 2 == 0; // start and stop
            if (block % 277 == 0)
                head.ppq = 0.0;                     // loop back
            copy.clear();
            copy.addEvents(midi[(size_t)block], 0, -1, 0);
            const auto before = copy.getNumEvents();
            processor->processBlock(buffer, copy);
            EXPECT_EQ(copy.getNumEvents(), before);
            head.advance(buffer.getNumSamples(), rate);
        }
        countingThisThread = false;
    });
    rendering.join();

    Counts counts;
    counts.allocations = allocations.load();
    counts.systemCalls = systemCalls.load();
    counts.changes = counter.changes.load();
    counts.skippedSilentFrames = processor->engine.getSkippedSilentFrames();
    counts.caughtUpSamples = processor->engine.getCaughtUpVoiceSamples();
    const int recorded = std::min(lockCount.load(), maxRecordedLocks);
    EXPECT_EQ(recorded, lockCount.load()) << "more locks than the record holds";
    for (int i = 0; i < recorded; ++i)
    {
        if (frameworkLocks.count(lockedMutexes[(size_t)i].load()) > 0)
            ++counts.listenerLocks;
        else
            ++counts.otherLocks;
    }

    for (auto* parameter : processor->getParameters())
        parameter->removeListener(&counter);
    processor->setPlayHead(nullptr);
    return counts;
}

TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksNorCallsTheSystemHoweverTheHostDrivesIt)
{
    ASSERT_NE(realMutexLock, nullptr);
    ASSERT_NE(realWrite, nullptr);

    const DrivingCase cases[] = {
        { "notes, all-sound-off, pitch bend and an unbound controller", false, {}, {}, {}, {} },
        { "host automation of every parameter, morph included, with both snapshots captured", true,
          captureBothSnapshots, {},
          [](TalvoAudioProcessor& p, int block) {
              auto& parameters = p.getParameters();
              for (int i = 0; i < parameters.size(); ++i)
                  automate(*parameters[i], sweep(block, i));
          },
          {} },
        { "host automation of morph alone, with both snapshots captured", true, captureBothSnapshots, {},
          [](TalvoAudioProcessor& p, int block) { automate(*p.apvts.getParameter("morph"), sweep(block, 0)); },
          {} },
        { "a controller bound to a float parameter", true,
          [](TalvoAudioProcessor& p) { p.ccMap.fromString("74:vcf_cutoff"); },
          [](int block, juce::MidiBuffer& midi) {
              midi.addEvent(juce::MidiMessage::controllerEvent(1 + block % 16, 74, block % 128), 0);
              midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, (block * 7) % 128), 5);
          },
          {}, {} },
        { "a controller bound to morph, with both snapshots captured", true,
          [](TalvoAudioProcessor& p) {
              captureBothSnapshots(p);
              p.ccMap.fromString("11:morph");
          },
          [](int block, juce::MidiBuffer& midi) {
              midi.addEvent(juce::MidiMessage::controllerEvent(1, 11, block % 128), 0);
          },
          {}, {} },
        // VCO 1 modulates VCO 2's pitch, so that the catch-up computes the modulation again on
        // every frame it renders; all-sound-off ends a skipped stretch between frames.
        { "notes after seconds of silence, in the middle of a block, which the engine catches up with", false,
          [](TalvoAudioProcessor& p) {
              setReal(p, "seq_run", 0.0f);
              setReal(p, "mod2_src", 3.0f); // VCO 1
              setReal(p, "mod2_dst", 2.0f); // VCO 2 Freq
              setReal(p, "mod2_amt", 0.3f);
          },
          [](int block, juce::MidiBuffer& midi) {
              if (block == 0 || block == 404 || block == 599)
                  midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), block == 0 ? 0 : 300);
              if (block == 203)
                  midi.addEvent(juce::MidiMessage::allSoundOff(1), 200);
          },
          {}, {}, false },
        { "learn armed from the editor and completed by the next controller, morph among the learned", true,
          captureBothSnapshots,
          [](int block, juce::MidiBuffer& midi) {
              midi.addEvent(juce::MidiMessage::controllerEvent(2, 20 + (block / 4) % 8, block % 128), 0);
          },
          {},
          [](TalvoAudioProcessor& p, int block) {
              static const char* const learned[] = { "vcf_reso", "morph", "seq_length", "vcf_mode", "out_gain" };
              if (block % 4 == 0)
                  p.ccMap.armLearn(learned[(size_t)(block / 4) % std::size(learned)]);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto counts = drive(c);
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.otherLocks, 0);
        EXPECT_EQ(counts.systemCalls, 0);
        // The framework's listener locks: the parameter's own for every notified change, the
        // parameter tree's for those that move the value.
        EXPECT_GE(counts.listenerLocks, counts.changes);
        EXPECT_LE(counts.listenerLocks, 2 * counts.changes);
        if (c.changesParameters)
            EXPECT_GE(counts.changes, blocksPerCase - 1);
        else
            EXPECT_EQ(counts.changes, 0);
        // The silences between the notes (about four seconds of the case's) are skipped where
        // the blocks let them, and the notes after them catch up.
        if (!c.playsAlong)
        {
            EXPECT_GT(counts.skippedSilentFrames, 48000);
            EXPECT_GT(counts.caughtUpSamples, 0);
        }
    }
}

} // namespace
