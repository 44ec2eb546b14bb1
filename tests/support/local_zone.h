#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace varnoli::test {

// Sets the process's local zone (TZ) for as long as it lives, e.g. "Europe/Berlin" for a
// clock with summer time.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace varnoli::test
