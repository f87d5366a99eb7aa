// Console test driver: calls the version query of a sibling library once, times the call and
// prints the result and the six integers the query wrote.
//
// The same source is built once per sibling library; ZVA_DRIVER_DATA or ZVA_DRIVER_PRICING
// selects the imported function, the module word and the test class. The query is imported
// through the program's dynamic symbol table (linked against the library, bound at start), so
// the loader refuses to start the program when the library or the function is missing.

#include <pmmintrin.h>
#include <xmmintrin.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#define ZVA_STRINGIFY_(x) #x
#define ZVA_STRINGIFY(x) ZVA_STRINGIFY_(x)

#if defined(ZVA_DRIVER_DATA)
#define ZVA_SIBLING_QUERY ZVAdataTest
#define ZVA_SIBLING_TEST_CLASS TestZVAdataTest
#define ZVA_MODULE_WORD "data"
#elif defined(ZVA_DRIVER_PRICING)
#define ZVA_SIBLING_QUERY ZVApricingTest
#define ZVA_SIBLING_TEST_CLASS TestZVApricingTest
#define ZVA_MODULE_WORD "pricing"
#else
#error "define ZVA_DRIVER_DATA or ZVA_DRIVER_PRICING"
#endif

#define ZVA_SIBLING_QUERY_NAME ZVA_STRINGIFY(ZVA_SIBLING_QUERY)

// The sibling library's version query: writes product id, major and minor version, build number
// and two further integers into the six cells.
extern "C" std::int32_t ZVA_SIBLING_QUERY(std::int32_t* product_id, std::int32_t* major_version,
                                          std::int32_t* minor_version, std::int32_t* build_number,
                                          std::int32_t* magic_number1,
                                          std::int32_t* magic_number2);

namespace {

// What one test run fills in.
struct TestRecord {
  explicit TestRecord(std::string test_name) : name(std::move(test_name)) {}

  std::string name;
  double elapsed_seconds = 0.0;  // whole seconds of the last timed call, written by run_test
  std::string messages;          // messages joined by ". "
};

// A test of one function of a sibling library. Objects are never deleted through this class,
// hence the protected, non-virtual destructor.
class TestZVAfunctions {
 public:
  virtual std::int32_t run_test(std::string input_folder, std::string output_folder,
                                std::string reference_folder, std::string test_name,
                                TestRecord* record) = 0;
  virtual void add_message(TestRecord* record, std::string message) = 0;

 protected:
  ~TestZVAfunctions() = default;
};

// Milliseconds on a monotonic clock; only differences are used.
std::int64_t clock_milliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

class ZVA_SIBLING_TEST_CLASS final : public TestZVAfunctions {
 public:
  // The folders and the test name are not used by this test.
  std::int32_t run_test(std::string /*input_folder*/, std::string /*output_folder*/,
                        std::string /*reference_folder*/, std::string /*test_name*/,
                        TestRecord* record) override {
    std::int32_t cells[6] = {};
    const std::int64_t t0 = clock_milliseconds();
    const std::int32_t res =
        ZVA_SIBLING_QUERY(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
    const std::int64_t t1 = clock_milliseconds();
    // Whole seconds: a call shorter than one second records 0.
    record->elapsed_seconds = static_cast<double>((t1 - t0) / 1000);

    std::cout << "res=" << res << "\n";
    std::cout << "ProductId=" << cells[0] << "\n";
    std::cout << "MajorVersion=" << cells[1] << "\n";
    std::cout << "MinorVersion=" << cells[2] << "\n";
    std::cout << "build_number=" << cells[3] << "\n";
    std::cout << "magicnumber1=" << cells[4] << "\n";
    std::cout << "magicnumber2=" << cells[5] << "\n";
    return 1;
  }

  void add_message(TestRecord* record, std::string message) override {
    if (record->messages.empty()) {
      record->messages = message;
    } else {
      record->messages += ". ";
      record->messages += message;
    }
    std::printf("\n %s", message.c_str());
  }
};

}  // namespace

int main() {
  // Flush-to-zero and denormals-are-zero for everything that follows, the sibling library's code
  // included; the other control bits keep their values.
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);

  const std::string input_root = "../../../data/input/";
  const std::string output_root = "../../../data/output/";
  const std::string reference_root = "../../../data/ref/";
  const std::string module_word = ZVA_MODULE_WORD;
  const std::string function_name = ZVA_SIBLING_QUERY_NAME;
  const std::string test_name = "toto";

  auto record = std::make_unique<TestRecord>(test_name);

  std::printf("\n---------- Testing ZVA Asset Management for C++ ----------\n");
  std::printf("\n---------- Testing function " ZVA_SIBLING_QUERY_NAME " ----------\n");

  ZVA_SIBLING_TEST_CLASS test;
  const std::string input_folder = input_root + module_word + "/" + function_name + "/";
  const std::string output_folder = output_root + module_word + "/" + function_name + "/";
  const std::string reference_folder = reference_root + module_word + "/" + function_name + "/";
  test.run_test(input_folder, output_folder, reference_folder, test_name, record.get());

  record.reset();
  std::printf("\n---------------------------------------------\n");
  return 0;
}
