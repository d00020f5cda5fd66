// What the dialog and the command line accept: host names, ports, addresses, topic prefixes and
// broker URLs. None of these checks may look a name up.

#include "network/NetworkSettings.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(NetworkSettings, HostNamesAndAddresses) {
    for (const char* good : {"localhost", "broker.example.org", "192.168.1.255", "::1", "fe80::1",
                             "my-boat", "a.b.c.", "255.255.255.255", "plotter_1"}) {
        EXPECT_TRUE(IsHostName(good)) << good;
    }
    for (const char* bad : {"", "-boat", "boat-", "a..b", "bo at", "host:10110", "http://x",
                            "[::1]", "x/y", "\xC3\xA9t\xC3\xA9"}) {
        EXPECT_FALSE(IsHostName(bad)) << bad;
    }
    EXPECT_FALSE(IsHostName(std::string(64, 'a') + ".com"));  // a label of 64
    EXPECT_TRUE(IsHostName(std::string(63, 'a') + ".com"));
}

TEST(NetworkSettings, ListenAddressesAreNumericOrLocalhost) {
    EXPECT_TRUE(IsListenAddress("127.0.0.1"));
    EXPECT_TRUE(IsListenAddress("0.0.0.0"));
    EXPECT_TRUE(IsListenAddress("::"));
    EXPECT_TRUE(IsListenAddress("localhost"));
    EXPECT_FALSE(IsListenAddress("boat.local"));  // binding must not wait for a look-up
    EXPECT_FALSE(IsListenAddress("300.1.1.1"));
    EXPECT_FALSE(IsListenAddress(""));
}

TEST(NetworkSettings, HostAndPort) {
    std::string host;
    int port = 0;
    std::string error;
    EXPECT_TRUE(ParseHostPort("192.168.1.255:10110", {}, host, port, error));
    EXPECT_EQ(host, "192.168.1.255");
    EXPECT_EQ(port, 10110);
    EXPECT_TRUE(ParseHostPort("[::1]:2000", {}, host, port, error));
    EXPECT_EQ(host, "::1");
    EXPECT_TRUE(ParseHostPort("2947", "127.0.0.1", host, port, error));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 2947);
    for (const char* bad : {"2947", "host:", "host:0", "host:65536", "host:12a", ":10110",
                            "::1:2000", "[::1]2000", "bad host:1"}) {
        error.clear();
        EXPECT_FALSE(ParseHostPort(bad, {}, host, port, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(NetworkSettings, TopicPrefixes) {
    EXPECT_EQ(CheckTopicPrefix("ventrix/mast"), "");
    EXPECT_EQ(CheckTopicPrefix("site 1/wind"), "");
    EXPECT_NE(CheckTopicPrefix(""), "");
    EXPECT_NE(CheckTopicPrefix("ventrix/+"), "");
    EXPECT_NE(CheckTopicPrefix("ventrix/#"), "");
    EXPECT_NE(CheckTopicPrefix("$SYS/x"), "");
    EXPECT_NE(CheckTopicPrefix(std::string("a\0b", 3)), "");
    EXPECT_NE(CheckTopicPrefix("a\xFF"), "");

    EXPECT_EQ(TopicLevel("Mast/top #1+"), "Mast_top _1_");
    EXPECT_EQ(TopicLevel(""), "connection");
    EXPECT_EQ(DefaultTopicPrefix("boat/1"), "ventrix/boat_1");
    BrokerSettings broker;
    EXPECT_EQ(EffectiveTopicPrefix(broker, "boat"), "ventrix/boat");
    broker.topicPrefix = "site/wind//";
    EXPECT_EQ(EffectiveTopicPrefix(broker, "boat"), "site/wind");
}

TEST(NetworkSettings, BrokerUrls) {
    BrokerSettings broker;
    std::string error;
    ASSERT_TRUE(ParseMqttUrl("mqtt://127.0.0.1", broker, error)) << error;
    EXPECT_EQ(broker.host, "127.0.0.1");
    EXPECT_EQ(broker.port, 1883);
    EXPECT_FALSE(broker.tls);
    EXPECT_EQ(broker.topicPrefix, "");

    ASSERT_TRUE(
        ParseMqttUrl("mqtts://station%40site:p%3Ass@broker.example.org/site/mast", broker, error))
        << error;
    EXPECT_EQ(broker.host, "broker.example.org");
    EXPECT_EQ(broker.port, 8883);
    EXPECT_TRUE(broker.tls);
    EXPECT_EQ(broker.user, "station@site");
    EXPECT_EQ(broker.password, "p:ss");
    EXPECT_EQ(broker.topicPrefix, "site/mast");

    ASSERT_TRUE(ParseMqttUrl("mqtt://[::1]:1884", broker, error)) << error;
    EXPECT_EQ(broker.host, "::1");
    EXPECT_EQ(broker.port, 1884);

    const BrokerSettings before = broker;
    for (const char* bad : {"tcp://host", "mqtt://", "mqtt://host:99999", "mqtt://ho st",
                            "mqtt://host/a/#", "mqtt://u%zz@host", "host:1883"}) {
        error.clear();
        EXPECT_FALSE(ParseMqttUrl(bad, broker, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(broker, before) << bad;  // nothing changes on a mistake
    }
}

}  // namespace
}  // namespace vx
