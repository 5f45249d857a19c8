// The writer's one background thread: jobs in the order handed over, on the thread or here, and
// a failure on the thread raised where the converting thread next meets it.
#include "pdfCmd/writerJob.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "pdfCmd/settings.h"
#include "testSeams.h"
#include "testSupport.h"

using namespace pdfCmd;

class WriterJob : public StartUpState {
protected:
    void TearDown() override {
        stopJobs();
        StartUpState::TearDown();
    }
};

TEST_F(WriterJob, JobsRunInOrderOnTheThreadOnlyWhereOneIsTaken) {
    struct Case {
        const char* name;
        bool threadOn;
        bool here;
        bool startFails;
        bool onThread;
    };
    const Case cases[] = {
        {"thread on", true, false, false, true},
        {"thread off", false, false, false, false},
        {"kept here (memory output)", true, true, false, false},
        {"no thread to be had", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopJobs();
        setWriterThread(c.threadOn);
        runJobsHere(c.here);
        threadStartsFailForTesting = c.startFails;
        std::vector<int> done;
        int elsewhere = 0;
        const std::thread::id self = std::this_thread::get_id();
        for (int k = 0; k < 50; ++k) {
            // Only one job runs at a time, so the jobs may share the list without a lock.
            runJob([&done, &elsewhere, self, k] {
                done.push_back(k);
                if (std::this_thread::get_id() != self) ++elsewhere;
            });
        }
        waitForJobs();
        ASSERT_EQ(done.size(), 50u);
        for (int k = 0; k < 50; ++k) EXPECT_EQ(done[static_cast<std::size_t>(k)], k);
        EXPECT_EQ(elsewhere, c.onThread ? 50 : 0);
        EXPECT_FALSE(jobRunning());
    }
    runJobsHere(false);
}

// A read started while a job is in flight is done when waited for, on the thread where one is
// taken, and the job after it still runs in order; where the jobs run here, so does the read.
TEST_F(WriterJob, AReadIsDoneWhenWaitedForBesideTheJobs) {
    for (const bool threadOn : {true, false}) {
        SCOPED_TRACE(threadOn ? "thread on" : "thread off");
        stopJobs();
        setWriterThread(threadOn);
        std::vector<int> done;  // jobs and read run one at a time on one thread
        const std::thread::id self = std::this_thread::get_id();
        bool readElsewhere = false;
        runJob([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done.push_back(1);
        });
        int read = 0;
        runRead([&read, &readElsewhere, self] {
            read = 42;
            readElsewhere = std::this_thread::get_id() != self;
        });
        runJob([&done] { done.push_back(2); });
        waitForRead();
        EXPECT_EQ(read, 42);
        EXPECT_EQ(readElsewhere, threadOn);
        waitForJobs();
        EXPECT_EQ(done, (std::vector<int>{1, 2}));
    }
}

TEST_F(WriterJob, AFailureOnTheThreadStopsLaterJobsUntilStopped) {
    setWriterThread(true);
    runJob([] { failRun(errDiskFull, where::writeBytes); });
    EXPECT_THROW(waitForJobs(), RunFailure);
    bool ran = false;
    try {
        runJob([&ran] { ran = true; });
        FAIL() << "a job was started after a failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, errDiskFull);
    }
    EXPECT_THROW(waitForJobs(), RunFailure);
    EXPECT_FALSE(ran);
    // Stopping is how a run ends: the next run starts without the failure.
    stopJobs();
    runJob([&ran] { ran = true; });
    waitForJobs();
    EXPECT_TRUE(ran);
}

TEST_F(WriterJob, MemoryRunningOutOnTheThreadFailsTheRun) {
    setWriterThread(true);
    runJob([] { throw std::bad_alloc(); });
    try {
        waitForJobs();
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, ENOMEM);
        EXPECT_TRUE(failure.systemNumber);
    }
    stopJobs();
}
