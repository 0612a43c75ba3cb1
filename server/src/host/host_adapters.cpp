#include "host/host_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <memory>

namespace {

struct ListedAdapter {
    HostAdapter adapter;
    bool loopback = false;
};

// getifaddrs gives one entry per interface and address family; an adapter is
// every entry of one name, placed where its name first appears.
ListedAdapter& adapterNamed(std::vector<ListedAdapter>& adapters, const std::string& name) {
    const auto found = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const ListedAdapter& listed) { return listed.adapter.name == name; });
    if (found != adapters.end()) {
        return *found;
    }
    adapters.push_back({HostAdapter{name, {}, {}}, false});
    return adapters.back();
}

void addAddress(HostAdapter& adapter, const sockaddr& address) {
    if (address.sa_family == AF_PACKET) {
        const auto& link = reinterpret_cast<const sockaddr_ll&>(address);
        const size_t length = std::min<size_t>(link.sll_halen, sizeof link.sll_addr);
        adapter.physicalAddress.assign(link.sll_addr, link.sll_addr + length);
    } else if (address.sa_family == AF_INET) {
        const auto& inet = reinterpret_cast<const sockaddr_in&>(address);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &inet.sin_addr, text, sizeof text) != nullptr) {
            adapter.addresses.emplace_back(text);
        }
    }
}

}  // namespace

std::optional<HostAdapterList> getAdaptersAddresses() {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(first, &::freeifaddrs);

    std::vector<ListedAdapter> listed;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        ListedAdapter& adapter = adapterNamed(listed, entry->ifa_name);
        adapter.loopback = adapter.loopback || (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (entry->ifa_addr != nullptr) {
            addAddress(adapter.adapter, *entry->ifa_addr);
        }
    }

    // Callers that want the host's own address take the first adapter that
    // has one, and the loopback address is never the one to hand out.
    std::stable_partition(listed.begin(), listed.end(), [](const ListedAdapter& a) { return !a.loopback; });
    HostAdapterList adapters;
    adapters.reserve(listed.size());
    for (ListedAdapter& adapter : listed) {
        adapters.push_back(std::move(adapter.adapter));
    }
    return adapters;
}
