#!/usr/bin/env python3
"""voxtrel against a real microphone: a private PulseAudio server whose default source is the
monitor of a null sink, into which synthetic speech is played.

    microphone_test.py PATH-TO-VOXTREL
"""
import array
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

VOXTREL = None
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MICROPHONE = os.path.join(REPO, "scripts", "test-microphone.sh")
LEVEL_LINE = re.compile(r'^\{"level":(0|1|0\.\d{1,2})\}$')


def load_samples(path):
    with wave.open(path) as w:
        return w.getframerate(), w.getnchannels(), w.getsampwidth(), array.array("h", w.readframes(w.getnframes()))


class Capture:
    """One voxtrel process with its stdin held open and its stdout read line by line."""

    def __init__(self, output, env):
        self.proc = subprocess.Popen([VOXTREL, output], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.lines = []
        self.arrived = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode().rstrip("\n")
            self.lines.append(line)
            self.arrived.put(line)
        self.arrived.put(None)

    def wait_for_line(self, predicate, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.arrived.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            if predicate(line):
                return line
        raise AssertionError("no matching line; got %r" % self.lines)

    def wait_for_levels(self, count):
        for _ in range(count):
            self.wait_for_line(lambda l: l.startswith('{"level"'))

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def finish(self, timeout=15):
        status = self.proc.wait(timeout=timeout)
        self.reader.join(timeout=5)
        stderr = self.proc.stderr.read().decode(errors="replace")
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                pipe.close()
            except OSError:
                pass
        return status, stderr


class WithoutArguments(unittest.TestCase):
    def test_usage_line_and_status_1(self):
        result = subprocess.run([VOXTREL], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b"ERROR: usage: voxtrel <output-path>\n")


class WithoutSoundServer(unittest.TestCase):
    def test_start_fails_with_the_error_line_and_status_1(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, PULSE_SERVER="unix:" + os.path.join(tmp, "no-server"))
            result = subprocess.run([VOXTREL, os.path.join(tmp, "r.wav")], stdin=subprocess.DEVNULL,
                                    capture_output=True, env=env, timeout=60)
        self.assertEqual(result.stdout, b'{"error":"failed to start recording"}\n')
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(), r"ERROR: (no audio input device found|cannot create capture input)")


class WithMicrophone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="voxtrel-mic-")
        started = subprocess.run([MICROPHONE, "start", os.path.join(cls.dir, "pulse")], capture_output=True,
                                 text=True, timeout=60)
        if started.returncode != 0:
            raise RuntimeError("the test microphone did not start: " + started.stderr)
        server = started.stdout.strip().split("=", 1)[1]
        cls.env = dict(os.environ, PULSE_SERVER=server)
        # Speech as the null sink takes it (16 kHz mono 16-bit), so the monitor passes it on unchanged.
        spoken = os.path.join(cls.dir, "spoken.wav")
        cls.speech = os.path.join(cls.dir, "speech.wav")
        subprocess.run(["espeak-ng", "-w", spoken, "Voice input works: one, two, three."], check=True)
        subprocess.run(["sox", spoken, "-r", "16000", "-c", "1", "-b", "16", cls.speech], check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([MICROPHONE, "stop", os.path.join(cls.dir, "pulse")], timeout=60)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def output(self, name):
        return os.path.join(self.dir, name)

    def assert_protocol(self, lines):
        self.assertEqual(lines[0], '{"status":"recording"}')
        self.assertEqual(lines[-1], '{"status":"stopped"}')
        for line in lines[1:-1]:
            self.assertRegex(line, LEVEL_LINE)
            json.loads(line)

    def test_records_the_played_speech_bit_exactly(self):
        path = self.output("speech-recording.wav")
        # An older, longer file at the path is replaced, never appended to.
        with open(path, "wb") as old:
            old.write(os.urandom(2_000_000))
        capture = Capture(path, self.env)
        capture.wait_for_line(lambda l: l == '{"status":"recording"}')
        capture.wait_for_levels(2)
        subprocess.run(["paplay", "--device=test_mic_sink", self.speech], env=self.env, check=True, timeout=60)
        capture.wait_for_levels(3)  # the speech's tail has reached the recording
        capture.send("stop\n")
        status, stderr = capture.finish()
        self.assertEqual(status, 0, stderr)
        self.assert_protocol(capture.lines)
        levels = [json.loads(l)["level"] for l in capture.lines[1:-1]]
        self.assertIn(0, levels, "silence before the speech reports 0")
        self.assertGreaterEqual(max(levels), 0.5, "speech moves the meter")
        self.assertIn("ERROR: recording started → " + path, stderr)

        rate, channels, width, recorded = load_samples(path)
        self.assertEqual((rate, channels, width), (16000, 1, 2))
        _, _, _, played = load_samples(self.speech)
        # The speech from its first to its last audible sample appears in the recording unchanged.
        audible = [i for i, s in enumerate(played) if abs(s) > 50]
        speech = played[audible[0]:audible[-1] + 1].tobytes()
        self.assertGreater(len(speech), 16000)
        self.assertNotEqual(recorded.tobytes().find(speech), -1, "the played speech is not in the recording")

    def test_every_way_to_stop_ends_with_stopped_and_status_0(self):
        ways = {
            "stop line": lambda c: c.send("stop\n"),
            "stop with blanks": lambda c: c.send(" \tstop  \n"),
            "end of input": lambda c: c.proc.stdin.close(),
            "SIGTERM": lambda c: c.proc.send_signal(signal.SIGTERM),
            "SIGINT": lambda c: c.proc.send_signal(signal.SIGINT),
        }
        for name, stop in ways.items():
            with self.subTest(name):
                path = self.output("stop.wav")
                capture = Capture(path, self.env)
                capture.wait_for_levels(1)
                stop(capture)
                status, stderr = capture.finish()
                self.assertEqual(status, 0, stderr)
                self.assert_protocol(capture.lines)
                rate, channels, width, _ = load_samples(path)
                self.assertEqual((rate, channels, width), (16000, 1, 2))

    def test_other_lines_do_not_stop(self):
        capture = Capture(self.output("other.wav"), self.env)
        capture.wait_for_levels(1)
        capture.send("STOP\nstop now\nStop\n")
        capture.wait_for_levels(3)  # still recording
        self.assertIsNone(capture.proc.poll())
        capture.send("stop\n")
        status, stderr = capture.finish()
        self.assertEqual(status, 0, stderr)
        self.assert_protocol(capture.lines)

    def test_a_stalled_sound_server_does_not_hold_up_stop(self):
        capture = Capture(self.output("stalled.wav"), self.env)
        capture.wait_for_levels(1)
        with open(os.path.join(self.dir, "pulse", "pulse.pid")) as pid_file:
            pulse = int(pid_file.read())
        os.kill(pulse, signal.SIGSTOP)
        try:
            capture.send("stop\n")
            # The stop sequence is bounded by 2 seconds; allow for a loaded machine.
            started = time.monotonic()
            status, stderr = capture.finish(timeout=10)
            print("stop with a stalled server took %.2f s" % (time.monotonic() - started), file=sys.stderr)
        finally:
            os.kill(pulse, signal.SIGCONT)
        self.assertEqual(status, 0, stderr)
        self.assert_protocol(capture.lines)
        # The file does not depend on the device: it was finished all the same.
        rate, channels, width, _ = load_samples(self.output("stalled.wav"))
        self.assertEqual((rate, channels, width), (16000, 1, 2))


if __name__ == "__main__":
    VOXTREL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
