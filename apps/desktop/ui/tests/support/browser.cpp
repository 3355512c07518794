/*
 * Keeps addresses in order of arrival and opens nothing.
 */
#include "support/browser.hpp"

namespace velk::test {

void Browser::open(const QUrl& url) { opened.push_back(url); }

}  // namespace velk::test
