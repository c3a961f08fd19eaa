// What the view says as it ends reaches boardsim, though the view ended
// with wakes unread in its end of the channel, as it does when a hand-over
// came just before the window was closed.
#include "boardsim/view_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace boardtools;

namespace {

TEST(view_channel, the_views_last_word_comes_before_its_end_with_wakes_unread) {
    struct last_word {
        void (*say)(int channel);
        view_news news;
        std::string text;
    };
    const last_word words[] = {
        {[](int channel) { tell_closed(channel); }, view_news::closed, ""},
        {[](int channel) { tell_ending(channel, "the display went away"); }, view_news::ending,
         "the display went away"},
    };
    for (const last_word& word : words) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        const int boardsim = ends[0];
        const int view = ends[1];
        wake_view(boardsim);
        word.say(view);
        close(view);
        const view_message said = take_message(boardsim);
        EXPECT_EQ(said.news, word.news);
        EXPECT_EQ(said.text, word.text);
        EXPECT_EQ(take_message(boardsim).news, view_news::gone);
        close(boardsim);
    }
}

} // namespace
