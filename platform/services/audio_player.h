#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

// Decoded PCM sound: interleaved signed 16-bit samples.
struct AudioClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    double duration() const {
        return sampleRate > 0 && channels > 0 ? double(samples.size()) / channels / sampleRate : 0;
    }
    // Reads a RIFF/WAVE file holding PCM of 8 or 16 bits; nullopt otherwise.
    static std::optional<AudioClip> readWav(const std::filesystem::path& file);
    static std::optional<AudioClip> parseWav(const std::string& bytes);
};

// Where sound goes. The window host installs an output on the audio device;
// without one (headless, tests) playing is simulated: the player is "playing"
// for the clip's duration on the main run loop's clock.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts playing a clip; returns a handle, or 0 when it cannot play.
    virtual int start(const AudioClip& clip) = 0;
    virtual void stop(int handle) = 0;
};

// Plays a short sound file once. Main thread only.
class AudioPlayer {
public:
    // Loads the file (WAV). isValid() is false when it cannot be read.
    explicit AudioPlayer(const std::filesystem::path& file);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool isValid() const { return clip_.has_value(); }
    double duration() const { return clip_ ? clip_->duration() : 0; }

    // Plays from the start (restarting when already playing). Returns false
    // when the sound cannot be played.
    bool play();
    void stop();
    bool isPlaying() const { return playing_; }

    // Called on the main thread when a play reaches its end (not on stop()).
    void setFinishedHandler(std::function<void()> handler) { finished_ = std::move(handler); }

    static void setOutput(std::shared_ptr<AudioOutput> output);
    static std::shared_ptr<AudioOutput> output();

private:
    void finish(std::uint64_t generation);

    std::optional<AudioClip> clip_;
    bool playing_ = false;
    int handle_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_;
    std::function<void()> finished_;
};

}  // namespace kest
