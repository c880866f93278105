/*
 * Tests AudioClip WAV parsing and AudioPlayer playback timing, moving time by hand through a
 * ManualMainLoop instead of waiting on a real clock. Each test builds WAV bytes in memory with
 * wavBytes and either parses them directly or writes them to a per-test temp directory that the
 * fixture creates and removes. The end of playback is seen on the loop's clock: advancing past a
 * clip's duration runs the finished handler once. A fake AudioOutput installed through the static
 * setOutput records start and stop calls, and TearDown clears it so it does not reach later tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/services/audio_player.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

// A PCM WAV file of `frames` frames.
std::string wavBytes(int rate, int channels, int bits, int frames) {
    // Writes v little-endian, lowest byte first, as the RIFF layout requires.
    auto put32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [](std::string& s, std::uint16_t v) {
        s.push_back(char(v & 0xff));
        s.push_back(char(v >> 8));
    };
    // Payload size in bytes; for 8000 frames of mono 16-bit audio it is 8000 * 1 * 16 / 8 = 16000.
    std::uint32_t dataSize = std::uint32_t(frames * channels * bits / 8);
    std::string s = "RIFF";
    // The RIFF size counts everything after its own field: 36 bytes from "WAVE" through the data
    // chunk's size field, plus the payload.
    put32(s, 36 + dataSize);
    s += "WAVEfmt ";
    put32(s, 16);
    // Format code 1 is integer PCM; this two-byte field starts at offset 20, the byte
    // RejectsBrokenFiles overwrites.
    put16(s, 1);
    put16(s, std::uint16_t(channels));
    put32(s, std::uint32_t(rate));
    // Byte rate and then block align, both derived from the same rate, channel and bit values.
    put32(s, std::uint32_t(rate * channels * bits / 8));
    put16(s, std::uint16_t(channels * bits / 8));
    put16(s, std::uint16_t(bits));
    s += "data";
    put32(s, dataSize);
    // Filler sample bytes in a varying pattern; the tests check counts and timing, not sample
    // values.
    for (std::uint32_t i = 0; i < dataSize; ++i) s.push_back(char(i * 7));
    return s;
}

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name give each test its own directory.
        dir_ =
            std::filesystem::temp_directory_path() / ("kest-audio-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The output is static, so resetting it keeps the fake from UsesTheInstalledOutput out of
        // later tests.
        AudioPlayer::setOutput(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    ManualMainLoop loop_;
    std::filesystem::path dir_;
};

TEST_F(AudioPlayerTest, ParsesWavFormats) {
    struct Case {
        int rate, channels, bits, frames;
        double duration;
    } cases[] = {{8000, 1, 16, 8000, 1.0}, {22050, 2, 16, 11025, 0.5}, {11025, 1, 8, 22050, 2.0}};
    for (const auto& c : cases) {
        auto clip = AudioClip::parseWav(wavBytes(c.rate, c.channels, c.bits, c.frames));
        ASSERT_TRUE(clip) << c.rate << "/" << c.bits;
        EXPECT_EQ(clip->sampleRate, c.rate);
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->samples.size(), std::size_t(c.frames * c.channels));
        EXPECT_DOUBLE_EQ(clip->duration(), c.duration);
    }
}

TEST_F(AudioPlayerTest, RejectsBrokenFiles) {
    std::string good = wavBytes(8000, 1, 16, 100);
    std::string notRiff = good;
    notRiff[0] = 'X';
    std::string float32 = good;
    float32[20] = 3;  // format code 3 (IEEE float) is not played
    EXPECT_FALSE(AudioClip::parseWav(""));
    EXPECT_FALSE(AudioClip::parseWav(notRiff));
    EXPECT_FALSE(AudioClip::parseWav(float32));
    // 30 bytes ends inside the fmt chunk body, which spans offsets 20 to 35.
    EXPECT_FALSE(AudioClip::parseWav(good.substr(0, 30)));  // fmt chunk cut
    // A data chunk cut short plays what is there.
    auto cut = AudioClip::parseWav(good.substr(0, good.size() - 50));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 75u);
    AudioPlayer missing(dir_ / "nothing.wav");
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.play());
    EXPECT_FALSE(missing.isPlaying());
}

TEST_F(AudioPlayerTest, PlaysOnceForItsDurationOnTheClock) {
    AudioPlayer player(write("ring.wav", wavBytes(8000, 1, 16, 12000)));  // 1.5 s
    ASSERT_TRUE(player.isValid());
    int finished = 0;
    player.setFinishedHandler([&] { ++finished; });
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    // 12000 frames at 8000 Hz last 1.5 s, so 1.4 s is still inside the clip and 1.4 + 0.2 = 1.6 s
    // is past its end.
    loop_.advance(1.4);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(finished, 0);
    loop_.advance(0.2);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(finished, 1);
    loop_.advance(5);
    EXPECT_EQ(finished, 1);  // once, no loop
}

TEST_F(AudioPlayerTest, StopAndRestart) {
    AudioPlayer player(write("ring.wav", wavBytes(8000, 1, 16, 8000)));  // 1 s
    int finished = 0;
    player.setFinishedHandler([&] { ++finished; });
    player.play();
    loop_.advance(0.5);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    loop_.advance(2);
    EXPECT_EQ(finished, 0);  // a stopped sound does not report its end
    player.play();
    loop_.advance(0.7);
    player.play();  // restart: the end moves to 1 s after this play
    loop_.advance(0.7);
    EXPECT_TRUE(player.isPlaying());
    // 0.7 + 0.4 = 1.1 s after the restart passes its 1 s end; the superseded play's end, due in
    // between, is not counted, so finished stays at 1.
    loop_.advance(0.4);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(finished, 1);
}

TEST_F(AudioPlayerTest, UsesTheInstalledOutput) {
    struct Output : AudioOutput {
        int started = 0, stopped = 0, lastRate = 0;
        // Counts starts and returns the count as the playback handle.
        int start(const AudioClip& clip) override {
            lastRate = clip.sampleRate;
            return ++started;
        }
        void stop(int) override { ++stopped; }
    };
    auto out = std::make_shared<Output>();
    AudioPlayer::setOutput(out);
    {
        AudioPlayer player(write("a.wav", wavBytes(16000, 1, 16, 16000)));
        player.play();
        EXPECT_EQ(out->started, 1);
        EXPECT_EQ(out->lastRate, 16000);
        player.stop();
        EXPECT_EQ(out->stopped, 1);
        player.play();
    }  // destroyed while playing: the output is told to stop
    // One stop comes from the explicit call and one from the destructor.
    EXPECT_EQ(out->stopped, 2);
    loop_.advance(2);  // the pending end of a destroyed player is harmless
}

}  // namespace
}  // namespace kest
