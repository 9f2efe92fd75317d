// The product module's two entry points, resolved by name the way a host resolves them. The
// module is opened without a host: the Node-API functions it calls stay unbound (lazy binding),
// and none is called here.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

namespace {

class ProductModule : public ::testing::Test {
 protected:
  // Never closed: unloading would drop the module's static objects, which leak checkers would
  // then report as lost.
  void SetUp() override {
    static void* const module = dlopen(QV_USB_ADDON_FILE, RTLD_LAZY | RTLD_LOCAL);
    handle_ = module;
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void* handle_ = nullptr;
};

TEST_F(ProductModule, ReportsNodeApiVersion8) {
  using VersionFunction = int32_t (*)();
  auto version =
      reinterpret_cast<VersionFunction>(dlsym(handle_, "node_api_module_get_api_version_v1"));
  ASSERT_NE(version, nullptr) << dlerror();
  EXPECT_EQ(version(), 8);
}

TEST_F(ProductModule, HasTheRegistrationEntryAndNoOtherSystemSymbol) {
  EXPECT_NE(dlsym(handle_, "napi_register_module_v1"), nullptr);
  // Internal functions stay inside the module.
  EXPECT_EQ(dlsym(handle_, "_Z12startMonitorN4Napi3EnvENS_8FunctionE"), nullptr);
  EXPECT_EQ(dlsym(handle_, "_Z11stopMonitorv"), nullptr);
  EXPECT_EQ(dlsym(handle_, "_Z11CFRunLoopRunv"), nullptr);
  EXPECT_EQ(dlsym(handle_, "CFRunLoopRun"), nullptr);
}

}  // namespace
