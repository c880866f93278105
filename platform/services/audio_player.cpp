/*
 * Decodes 8- and 16-bit PCM WAV data into interleaved 16-bit samples and plays it through a
 * process-wide AudioOutput. Without an output, playback is only timed. Each play() posts an end
 * timer on the main run loop. A generation number and a shared alive flag let stale or orphaned
 * timers do nothing, so finished_ fires only for the latest unstopped play of a living player.
 */
#include "platform/services/audio_player.h"

#include <cstring>
#include <mutex>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"

namespace kest {

namespace {

// Reads little-endian values; p[3] is widened before its 24-bit shift so the top bit does not hit
// int's sign bit.
std::uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::mutex g_outputMutex;
std::shared_ptr<AudioOutput>& currentOutput() {
    // Never deleted, so the output outlives static destruction.
    static auto* out = new std::shared_ptr<AudioOutput>;
    return *out;
}

}  // namespace

std::optional<AudioClip> AudioClip::parseWav(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return std::nullopt;
    int format = 0, channels = 0, rate = 0, bits = 0;
    const unsigned char* pcm = nullptr;
    std::size_t pcmSize = 0;
    std::size_t pos = 12;
    // Walks RIFF chunks; each has an 8-byte header, and an odd-sized body is followed by one
    // padding byte.
    while (pos + 8 <= size) {
        std::uint32_t chunkSize = le32(data + pos + 4);
        const unsigned char* body = data + pos + 8;
        std::size_t available = size - pos - 8;
        if (std::memcmp(data + pos, "fmt ", 4) == 0 && chunkSize >= 16 && available >= 16) {
            format = le16(body);
            channels = le16(body + 2);
            rate = int(le32(body + 4));
            bits = le16(body + 14);
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            pcm = body;
            // A data chunk longer than the bytes left keeps the bytes that are present.
            pcmSize = std::min<std::size_t>(chunkSize, available);  // a cut file plays what it has
        }
        // An overrunning chunk ends the walk, since nothing after it can be located.
        if (chunkSize > available) break;
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    // Requires uncompressed PCM (format 1) with 1–8 channels, a rate up to 384000 and a data chunk
    // present.
    if (format != 1 || channels < 1 || channels > 8 || rate <= 0 || rate > 384000 || !pcm || (bits != 8 && bits != 16))
        return std::nullopt;
    AudioClip clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    if (bits == 16) {
        // Rounds down to whole frames: 10 bytes in stereo gives 5 samples, then 4.
        std::size_t n = pcmSize / 2 / channels * channels;
        clip.samples.resize(n);
        for (std::size_t i = 0; i < n; ++i) clip.samples[i] = std::int16_t(le16(pcm + 2 * i));
    } else {
        std::size_t n = pcmSize / channels * channels;
        clip.samples.resize(n);
        // 8-bit WAV is unsigned around 128: 255 becomes 32512 and 0 becomes -32768.
        for (std::size_t i = 0; i < n; ++i) clip.samples[i] = std::int16_t((int(pcm[i]) - 128) << 8);
    }
    return clip;
}

std::optional<AudioClip> AudioClip::readWav(const std::filesystem::path& file) {
    auto bytes = Files::read(file);
    if (!bytes) return std::nullopt;
    return parseWav(*bytes);
}

AudioPlayer::AudioPlayer(const std::filesystem::path& file)
    : clip_(AudioClip::readWav(file)), alive_(std::make_shared<bool>(true)) {
    if (!clip_) Log::error("sound %s cannot be read", file.c_str());
}

AudioPlayer::~AudioPlayer() {
    *alive_ = false;
    if (playing_ && handle_) {
        if (auto out = output()) out->stop(handle_);
    }
}

bool AudioPlayer::play() {
    if (!clip_) return false;
    stop();
    // handle_ stays 0 when there is no output, yet playing_ is still set, so playback is simulated
    // for the clip's duration.
    if (auto out = output()) handle_ = out->start(*clip_);
    playing_ = true;
    // Each timer carries its own generation, so a timer from a play that was restarted or stopped
    // is ignored.
    std::uint64_t generation = ++generation_;
    std::weak_ptr<bool> alive = alive_;
    // The end of the sound is timed on the main run loop's clock, so a
    // simulated clock in tests and headless runs moves it too.
    RunLoop::main().postAfter(clip_->duration(), [this, alive, generation] {
        auto a = alive.lock();
        if (a && *a) finish(generation);
    });
    return true;
}

void AudioPlayer::finish(std::uint64_t generation) {
    // Stale timers and plays already stopped fail this check, so finished_ is not called for them.
    if (!playing_ || generation != generation_) return;
    playing_ = false;
    handle_ = 0;
    if (finished_) finished_();
}

void AudioPlayer::stop() {
    if (!playing_) return;
    playing_ = false;
    // Bumping the generation disarms the pending timer.
    ++generation_;
    if (handle_) {
        if (auto out = output()) out->stop(handle_);
        handle_ = 0;
    }
}

void AudioPlayer::setOutput(std::shared_ptr<AudioOutput> output) {
    std::lock_guard lock(g_outputMutex);
    currentOutput() = std::move(output);
}

std::shared_ptr<AudioOutput> AudioPlayer::output() {
    std::lock_guard lock(g_outputMutex);
    return currentOutput();
}

}  // namespace kest
