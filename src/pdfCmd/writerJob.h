// The writer's one background thread: the output's jobs (storing a full block, compressing the
// pages it holds) run on it one at a time, in the order handed over, while the conversion goes
// on; and a read of the input ahead, which goes before them. Where it is switched off, or no thread can be started, a job runs on the converting thread
// through the same call, so the document is the same either way.
#pragma once

#include <functional>

namespace pdfCmd {

/// The switch for the writer's thread: on, full blocks are stored by a background thread while
/// the next is filled; off, they are stored on the converting thread as they fill. The document
/// is the same either way. It is on unless the machine has one processor or the environment
/// holds PRESTAL_WRITER_THREAD=0; resetWriterThread puts that default back.
void setWriterThread(bool on);
void resetWriterThread();

/// Keeps the jobs on the converting thread while `here` holds, whatever the switch says (an
/// output collected in memory).
void runJobsHere(bool here);

/// Waits for the job in flight, then runs this one: on the writer's thread where the switch is
/// on (and no runJobsHere holds), otherwise here and now. A failure a job raised on the thread is raised again here.
void runJob(std::function<void()> job);

/// Waits until the job in flight is done, raising a failure it raised.
void waitForJobs();

/// Starts a read (that throws nothing) on the writer's thread, before the jobs waiting there,
/// after the read before it; where the jobs run here, reads here and now.
void runRead(std::function<void()> read);

/// Waits until the read started last is done.
void waitForRead();

/// Whether a job is running on the writer's thread right now.
bool jobRunning();

/// Waits for the job in flight and ends the thread, dropping any failure: the start-up state.
void stopJobs();

}  // namespace pdfCmd
