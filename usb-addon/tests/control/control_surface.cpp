#include "control_surface.h"

#include <memory>
#include <string>

#include "memory_registry.h"
#include "failing_spawn.h"

namespace registry = qv::memory_registry;

namespace {

uint64_t toId(const Napi::Value& value) {
  if (value.IsBigInt()) {
    bool lossless = false;
    return value.As<Napi::BigInt>().Uint64Value(&lossless);
  }
  return static_cast<uint64_t>(value.As<Napi::Number>().Int64Value());
}

std::string toBytes(const Napi::Value& value) {
  if (value.IsBuffer()) {
    auto buffer = value.As<Napi::Buffer<char>>();
    return std::string(buffer.Data(), buffer.Length());
  }
  return value.As<Napi::String>().Utf8Value();
}

bool flag(const Napi::Object& object, const char* name) {
  return object.Has(name) && object.Get(name).ToBoolean().Value();
}

// A string, a number, a Buffer (data), or { string, noDirectPointer, conversionFails,
// maximumSizeNotPositive } for a string whose conversion takes a failure path.
registry::PropertyValue toProperty(const Napi::Value& value) {
  if (value.IsString()) return registry::StringValue{toBytes(value)};
  if (value.IsNumber()) return registry::NumberValue{value.As<Napi::Number>().Int64Value()};
  if (value.IsBuffer()) {
    auto buffer = value.As<Napi::Buffer<uint8_t>>();
    return registry::DataValue{{buffer.Data(), buffer.Data() + buffer.Length()}};
  }
  Napi::Object described = value.As<Napi::Object>();
  registry::StringValue string{toBytes(described.Get("string"))};
  string.noDirectPointer = flag(described, "noDirectPointer");
  string.conversionFails = flag(described, "conversionFails");
  string.maximumSizeNotPositive = flag(described, "maximumSizeNotPositive");
  return string;
}

registry::PropertyMap toProperties(const Napi::Value& value) {
  registry::PropertyMap properties;
  if (!value.IsObject()) return properties;
  Napi::Object object = value.As<Napi::Object>();
  Napi::Array keys = object.GetPropertyNames();
  for (uint32_t i = 0; i < keys.Length(); ++i) {
    Napi::Value key = keys.Get(i);
    properties[key.As<Napi::String>().Utf8Value()] = toProperty(object.Get(key));
  }
  return properties;
}

// addDevice({ id, parentId, className, properties }): false if that ID is live already.
Napi::Value addDevice(const Napi::CallbackInfo& info) {
  Napi::Object described = info[0].As<Napi::Object>();
  registry::EntryDescription entry;
  entry.id = toId(described.Get("id"));
  if (described.Has("parentId")) entry.parentId = toId(described.Get("parentId"));
  if (described.Has("className")) {
    entry.className = described.Get("className").As<Napi::String>().Utf8Value();
  }
  entry.properties = toProperties(described.Get("properties"));
  return Napi::Boolean::New(info.Env(), registry::add(std::move(entry)));
}

// terminateDevice(id, remainingProperties?): false if no live entry has that ID.
Napi::Value terminateDevice(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), registry::terminate(toId(info[0]), toProperties(info[1])));
}

// setFault(name, on, skipCalls = 0)
Napi::Value setFault(const Napi::CallbackInfo& info) {
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  auto fault = registry::faultByName(name);
  if (!fault) throw Napi::TypeError::New(info.Env(), "unknown fault: " + name);
  const unsigned skipCalls = info[2].IsNumber() ? info[2].As<Napi::Number>().Uint32Value() : 0;
  registry::setFault(*fault, info[1].ToBoolean().Value(), skipCalls);
  return info.Env().Undefined();
}

Napi::Value outstandingObjects(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), static_cast<double>(registry::outstandingObjects()));
}

Napi::Value armedNotifications(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), static_cast<double>(qv::registry::armedNotifications()));
}

// waitForArmedNotifications(count, timeoutMs): blocks this thread; true once reached.
Napi::Value waitForArmedNotifications(const Napi::CallbackInfo& info) {
  const bool reached = qv::registry::waitForArmedNotifications(
      info[0].As<Napi::Number>().Uint32Value(), info[1].As<Napi::Number>().Int32Value());
  return Napi::Boolean::New(info.Env(), reached);
}

Napi::Value failNextThreadStart(const Napi::CallbackInfo& info) {
  failNextMonitorThreadSpawn();
  return info.Env().Undefined();
}

struct TeardownDevices {
  uint64_t firstId;
  uint32_t count;
};

void addDevicesNow(void* arg) {
  std::unique_ptr<TeardownDevices> devices(static_cast<TeardownDevices*>(arg));
  for (uint32_t i = 0; i < devices->count; ++i) {
    registry::EntryDescription entry;
    entry.id = devices->firstId + i;
    entry.properties["USB Product Name"] = registry::StringValue{"Queued at teardown"};
    registry::add(std::move(entry));
    qv::registry::waitForArmedNotifications(2, 20000);
  }
}

// addDevicesAtTeardown(firstId, count): when this environment is torn down, adds `count` devices
// and waits until the monitor has queued their events. Registered after start, this hook runs
// before the delivery handle's own one, so the events are still queued when the host discards the
// handle: the host then drops those calls without an environment.
Napi::Value addDevicesAtTeardown(const Napi::CallbackInfo& info) {
  auto* devices = new TeardownDevices{toId(info[0]), info[1].As<Napi::Number>().Uint32Value()};
  if (napi_add_env_cleanup_hook(info.Env(), addDevicesNow, devices) != napi_ok) {
    delete devices;
    throw Napi::Error::New(info.Env(), "cannot register the clean-up hook");
  }
  return info.Env().Undefined();
}

Napi::Value reset(const Napi::CallbackInfo& info) {
  registry::reset();
  return info.Env().Undefined();
}

}  // namespace

Napi::Object makeControlSurface(Napi::Env env) {
  Napi::Object control = Napi::Object::New(env);
  control.Set("addDevice", Napi::Function::New<addDevice>(env, "addDevice"));
  control.Set("terminateDevice", Napi::Function::New<terminateDevice>(env, "terminateDevice"));
  control.Set("setFault", Napi::Function::New<setFault>(env, "setFault"));
  control.Set("outstandingObjects",
              Napi::Function::New<outstandingObjects>(env, "outstandingObjects"));
  control.Set("armedNotifications",
              Napi::Function::New<armedNotifications>(env, "armedNotifications"));
  control.Set("waitForArmedNotifications",
              Napi::Function::New<waitForArmedNotifications>(env, "waitForArmedNotifications"));
  control.Set("failNextThreadStart",
              Napi::Function::New<failNextThreadStart>(env, "failNextThreadStart"));
  control.Set("addDevicesAtTeardown",
              Napi::Function::New<addDevicesAtTeardown>(env, "addDevicesAtTeardown"));
  control.Set("reset", Napi::Function::New<reset>(env, "reset"));
  return control;
}
