#include "registry_strings.h"

#include <gtest/gtest.h>

#include "cf_string.h"
#include "registry_fixture.h"

namespace {

using qv::registry::DataValue;
using qv::registry::Fault;
using qv::registry::NumberValue;
using qv::registry::PropertyMap;
using qv::registry::StringValue;
using qv::test::text;

constexpr const char* kName = "USB Product Name";
constexpr const char* kName2 = "kUSBProductString";
constexpr const char* kVendor = "USB Vendor Name";
constexpr const char* kVendor2 = "kUSBVendorString";

class RegistryStringsTest : public qv::test::RegistryTest {};

// A device (ID 1) below a hub (ID 2) below a controller (ID 3), with the given properties.
struct LookupCase {
  const char* description;
  PropertyMap device;
  PropertyMap hub;
  PropertyMap controller;
  std::string expectedName;
  std::string expectedManufacturer;
};

class DeviceStringsTest : public qv::test::RegistryTest,
                          public ::testing::WithParamInterface<LookupCase> {};

TEST_P(DeviceStringsTest, FollowsTheKeyAndAncestorOrder) {
  const LookupCase& c = GetParam();
  ASSERT_TRUE(qv::memory_registry::add({3, 0, "IOPCIDevice", c.controller}));
  ASSERT_TRUE(qv::memory_registry::add({2, 3, "IOUSBDevice", c.hub}));
  ASSERT_TRUE(qv::memory_registry::add({1, 2, "IOUSBDevice", c.device}));
  io_service_t service = qv::test::serviceFor(1);
  ASSERT_NE(service, 0u);

  const auto [name, manufacturer] = readDeviceStrings(service);
  EXPECT_EQ(name, c.expectedName);
  EXPECT_EQ(manufacturer, c.expectedManufacturer);
  IOObjectRelease(service);
}

const LookupCase kLookupCases[] = {
    {"both names on the entry",
     {{kName, text("Stick")}, {kVendor, text("Acme")}},
     {},
     {},
     "Stick",
     "Acme"},
    {"names only on ancestors, the nearest one winning",
     {},
     {{kName, text("Hub")}},
     {{kName, text("Controller")}, {kVendor, text("Chipmaker")}},
     "Hub",
     "Chipmaker"},
    {"first key on an ancestor beats second key on the entry",
     {{kName2, text("Own")}, {kVendor2, text("OwnVendor")}},
     {{kName, text("FromHub")}, {kVendor, text("HubVendor")}},
     {},
     "FromHub",
     "HubVendor"},
    {"second keys on the entry when the first keys are nowhere",
     {{kName2, text("Second")}, {kVendor2, text("SecondVendor")}},
     {},
     {},
     "Second",
     "SecondVendor"},
    {"second key found on an ancestor", {}, {}, {{kName2, text("Deep")}}, "Deep", ""},
    {"empty string on the entry hides the ancestors' first-key value",
     {{kName, text("")}, {kName2, text("Second")}},
     {{kName, text("FromHub")}},
     {},
     "Second",
     ""},
    {"empty string on the entry and no second key: empty",
     {{kName, text("")}},
     {{kName, text("FromHub")}},
     {},
     "",
     ""},
    {"a string that converts to nothing hides the ancestors too",
     {{kName, StringValue{"x", true, true, false}}},
     {{kName, text("FromHub")}},
     {},
     "",
     ""},
    {"number on the entry stops the search; second key used",
     {{kName, NumberValue{42}}, {kName2, text("Second")}},
     {{kName, text("FromHub")}},
     {},
     "Second",
     ""},
    {"data on the entry stops the search",
     {{kVendor, DataValue{{'A', 'c'}}}},
     {{kVendor, text("HubVendor")}},
     {},
     "",
     ""},
    {"number on the nearest ancestor stops the search",
     {},
     {{kName, NumberValue{7}}},
     {{kName, text("Controller")}},
     "",
     ""},
    {"a value under another key is not taken",
     {{"USB Serial Number", text("123")}},
     {},
     {},
     "",
     ""},
    {"nothing anywhere", {}, {}, {}, "", ""},
    {"name without manufacturer", {{kName, text("Stick")}}, {}, {}, "Stick", ""},
    {"manufacturer without name", {{kVendor2, text("Acme")}}, {}, {}, "", "Acme"},
};

INSTANTIATE_TEST_SUITE_P(Lookups, DeviceStringsTest, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST_F(RegistryStringsTest, StringPropertyOfATerminatedEntryHasNoAncestors) {
  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", {{kName, text("Hub")}}}));
  ASSERT_TRUE(qv::memory_registry::add({1, 2, "IOUSBDevice", {{kName, text("Stick")}}}));
  io_service_t service = qv::test::serviceFor(1);
  ASSERT_TRUE(qv::memory_registry::terminate(1, {{kVendor, text("Left")}}));
  EXPECT_EQ(readStringProperty(service, CFSTR("USB Product Name")), "");
  EXPECT_EQ(readStringProperty(service, CFSTR("USB Vendor Name")), "Left");
  IOObjectRelease(service);
}

// cfStringToUtf8 on both of its paths, and every way the conversion can give nothing.
struct ConversionCase {
  const char* description;
  StringValue value;
  std::vector<Fault> faults;
  std::string expected;
};

class ConversionTest : public qv::test::RegistryTest,
                       public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, ConvertsOrGivesEmpty) {
  const ConversionCase& c = GetParam();
  for (Fault fault : c.faults) qv::memory_registry::setFault(fault, true);
  CFStringRef string = qv::cf::createString(c.value);
  EXPECT_EQ(cfStringToUtf8(string), c.expected);
  CFRelease(string);
}

const std::string kNonAscii =
    "Cl\xc3\xa9 USB \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80";
const std::string kEmbeddedZero("Stick\0Hidden", 12);

const ConversionCase kConversionCases[] = {
    {"non-ASCII, direct pointer", {kNonAscii}, {}, kNonAscii},
    {"non-ASCII, buffer", {kNonAscii, true}, {}, kNonAscii},
    {"four-byte characters only, buffer",
     {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", true},
     {},
     "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
    {"embedded zero, direct pointer", {kEmbeddedZero}, {}, "Stick"},
    {"embedded zero, buffer", {kEmbeddedZero, true}, {}, "Stick"},
    {"zero first, buffer", {std::string("\0abc", 4), true}, {}, ""},
    {"empty, buffer", {"", true}, {}, ""},
    {"direct pointer absent for every string", {"Stick"}, {Fault::StringDirectPointer}, "Stick"},
    {"direct pointer wins over a failing conversion", {"Stick", false, true}, {}, "Stick"},
    {"conversion fails", {"Stick", true, true}, {}, ""},
    {"conversion fails for every string",
     {"Stick"},
     {Fault::StringDirectPointer, Fault::StringConversion},
     ""},
    {"maximum size 0", {"Stick", true, false, true}, {}, ""},
    {"maximum size negative", {"Stick", true}, {Fault::StringMaximumSize}, ""},
};

INSTANTIATE_TEST_SUITE_P(Conversions, ConversionTest, ::testing::ValuesIn(kConversionCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// The conversion failures reached through the registry: the property counts as empty, so the
// search and then the second key are tried.
TEST_F(RegistryStringsTest, FailedConversionOnTheEntryFallsBackToTheSecondKey) {
  ASSERT_TRUE(qv::memory_registry::add(
      {1,
       0,
       "IOUSBDevice",
       {{kName, StringValue{"Lost", true, false, true}}, {kName2, text("Kept")}}}));
  io_service_t service = qv::test::serviceFor(1);
  EXPECT_EQ(readDeviceStrings(service).first, "Kept");
  IOObjectRelease(service);
}

}  // namespace
