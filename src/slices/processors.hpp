// How many processors a run may use by default: those of its affinity mask,
// as nproc counts them, within the CPU quota of its cgroup, so that a run
// under taskset, a cpuset or a Slurm allocation starts one thread for each
// processor it really has.  Uses nothing of the program.

#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <unistd.h>

/* The processors the affinity mask of this process allows; 0 where it
   cannot be read.  The mask grows until the kernel's fits. */
static int affinity_processors()
{
#if defined(__GLIBC__)
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            return 0;
        size_t size = CPU_ALLOC_SIZE(cpus);
        int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : -1;
        CPU_FREE(set);
        if (count >= 0)
            return count;
        if (errno != EINVAL)
            return 0;
    }
#endif
    return 0;
}

/* The whole processors that a quota of quota microseconds in every period
   gives, at least one; 0 for no quota (a quota <= 0, as cgroup v1 writes
   -1). */
static int quota_processors(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return int(std::clamp<long long>(quota / period, 1, 1 << 20));
}

/* The smaller of two limits, where 0 means none. */
static int tighter(int limit, int other)
{
    return limit == 0 ? other : other == 0 ? limit : std::min(limit, other);
}

/* The CPU quota, in processors, of the cgroup at path below the folder
   where its hierarchy is mounted, and of each cgroup above it (the tightest
   holds); 0 for none.  cgroup v2 keeps it in cpu.max ("max 100000" or
   "200000 100000"), v1 in cpu.cfs_quota_us and cpu.cfs_period_us. */
static int cgroup_quota(const std::string& mount, std::string path, bool v2)
{
    int limit = 0;
    for (;;) {
        std::string folder = mount + path;
        long long quota = 0, period = 0;
        if (v2) {
            if (FILE* f = fopen((folder + "/cpu.max").c_str(), "r")) {
                char text[32] = "";
                if (fscanf(f, "%31s %lld", text, &period) == 2 && strcmp(text, "max") != 0)
                    quota = atoll(text);
                fclose(f);
            }
        } else {
            FILE* q = fopen((folder + "/cpu.cfs_quota_us").c_str(), "r");
            FILE* p = fopen((folder + "/cpu.cfs_period_us").c_str(), "r");
            if (q == nullptr || p == nullptr || fscanf(q, "%lld", &quota) != 1 ||
                fscanf(p, "%lld", &period) != 1)
                quota = 0;
            if (q != nullptr)
                fclose(q);
            if (p != nullptr)
                fclose(p);
        }
        limit = tighter(limit, quota_processors(quota, period));
        if (path.empty() || path == "/")
            return limit;
        size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

/* The CPU quota of this process's cgroups, in processors, as
   /proc/self/cgroup (or the file cgroups) names them below the cgroup
   mounts at root; 0 where none is set or none can be read. */
static int cgroup_processors(const char* cgroups = "/proc/self/cgroup",
                             const std::string& root = "/sys/fs/cgroup")
{
    FILE* f = fopen(cgroups, "r");
    if (f == nullptr)
        return 0;
    int limit = 0;
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr) {
        line[strcspn(line, "\n")] = '\0';
        /* "hierarchy-id:controllers:path" */
        char* first = strchr(line, ':');
        char* second = first != nullptr ? strchr(first + 1, ':') : nullptr;
        if (second == nullptr)
            continue;
        std::string controllers(first + 1, second), path = second + 1;
        if (controllers.empty()) {
            limit = tighter(limit, cgroup_quota(root, path, true));
            continue;
        }
        /* v1: the cpu controller, alone or with others */
        std::string list = "," + controllers + ",";
        if (list.find(",cpu,") == std::string::npos)
            continue;
        for (const char* name : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
            if (access((root + name).c_str(), F_OK) == 0) {
                limit = tighter(limit, cgroup_quota(root + name, path, false));
                break;
            }
    }
    fclose(f);
    return limit;
}

/* The threads a run starts by default: one for each processor of the
   affinity mask (or, where it cannot be read, each online one), within the
   cgroup quota, from 1 to most. */
static int default_threads(int affinity, long online, int quota, int most)
{
    long processors = affinity > 0 ? affinity : online;
    if (quota > 0)
        processors = std::min<long>(processors, quota);
    return int(std::clamp<long>(processors, 1, most));
}
