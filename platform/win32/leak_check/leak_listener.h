// A test event listener that fails a test which ends holding more of a counted resource
// than it started with; every test of the program is checked.
#pragma once

#include <gtest/gtest.h>

namespace pdtest {

using ResourceCount = long (*)();

class LeakListener : public ::testing::EmptyTestEventListener {
public:
    LeakListener(const char* what, ResourceCount count) : m_what(what), m_count(count) {}

    void OnTestStart(const ::testing::TestInfo&) override { m_start = m_count(); }
    // End events reach the listeners added last first: the failure counts for the test.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const long left = m_count() - m_start;
        EXPECT_LE(left, 0) << "the test left " << left << " " << m_what << " behind";
    }

private:
    const char* m_what;
    ResourceCount m_count;
    long m_start = 0;
};

// Adds a listener for the resource to the program's tests; for a namespace-scope initialiser.
inline bool AddLeakListener(const char* what, ResourceCount count) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeakListener(what, count));
    return true;
}

}  // namespace pdtest
