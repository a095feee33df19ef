#!/usr/bin/env python3
"""Writes a tiny English-only Whisper model with random weights in whisper.cpp's ggml file format.

    make_random_ggml_model.py OUT

whisper-cli loads and runs it. It recognises nothing: it tests the plumbing only (the invocation,
the exit status and the handling of the output). So that a run takes seconds rather than minutes of
random decoding, the decoder's output is fixed: its last layer norm ignores its input, which makes
every step prefer the end-of-text token and, where that is not allowed (the first step), the word
token "w1000 ". whisper-cli therefore prints "w1000".
"""
import array
import random
import struct
import sys

STATE, LAYERS, VOCAB, AUDIO_CTX, TEXT_CTX, MELS = 64, 1, 51864, 1500, 448, 80
random.seed(1)
out = open(sys.argv[1], "wb")


def ints(*values):
    out.write(struct.pack("<%di" % len(values), *values))


ints(0x67676D6C)  # "ggml"
ints(VOCAB, AUDIO_CTX, STATE, 1, LAYERS, TEXT_CTX, STATE, 1, LAYERS, MELS, 1)  # hyperparameters; ftype f16
ints(MELS, 201)
array.array("f", [random.random() * 0.01 for _ in range(MELS * 201)]).tofile(out)  # mel filters
tokens = [b"w%d " % i for i in range(50256)] + [b"<|endoftext|>"]
tokens[220] = b" "  # whisper.cpp finds the blank token by its text
ints(len(tokens))
for token in tokens:
    ints(len(token))
    out.write(token)

KEEP_F32 = {"encoder.positional_embedding", "decoder.positional_embedding", "encoder.conv1.bias", "encoder.conv2.bias"}


END_OF_TEXT, WORD = 50256, 1000


def tensor(name, shape, fill="random"):
    count = 1
    for d in shape:
        count *= d
    half = len(shape) >= 2 and name not in KEEP_F32  # the converter's rule for f16 tensors
    ints(len(shape), len(name), 1 if half else 0, *shape)
    out.write(name.encode())
    if fill == "one":
        values = [1.0] * count
    elif fill == "embedding":
        values = [random.gauss(0, 0.02) for _ in range(count)]
        for row, weight in ((END_OF_TEXT, 1.0), (WORD, 0.9)):
            values[row * STATE:(row + 1) * STATE] = [weight] * STATE
    elif fill == "zero":
        values = [0.0] * count
    else:
        values = [random.gauss(0, 0.02) for _ in range(count)]
    out.write(struct.pack("<%d%s" % (count, "e" if half else "f"), *values))


def block(prefix, cross):
    norms = ["attn_ln", "mlp_ln"] + (["cross_attn_ln"] if cross else [])
    for norm in norms:
        tensor("%s.%s.weight" % (prefix, norm), [STATE], "one")
        tensor("%s.%s.bias" % (prefix, norm), [STATE], "zero")
    for attention in ["attn"] + (["cross_attn"] if cross else []):
        p = "%s.%s" % (prefix, attention)
        tensor(p + ".query.weight", [STATE, STATE])
        tensor(p + ".query.bias", [STATE], "zero")
        tensor(p + ".key.weight", [STATE, STATE])
        tensor(p + ".value.weight", [STATE, STATE])
        tensor(p + ".value.bias", [STATE], "zero")
        tensor(p + ".out.weight", [STATE, STATE])
        tensor(p + ".out.bias", [STATE], "zero")
    tensor(prefix + ".mlp.0.weight", [STATE, 4 * STATE])
    tensor(prefix + ".mlp.0.bias", [4 * STATE], "zero")
    tensor(prefix + ".mlp.2.weight", [4 * STATE, STATE])
    tensor(prefix + ".mlp.2.bias", [STATE], "zero")


tensor("encoder.positional_embedding", [STATE, AUDIO_CTX])
tensor("encoder.conv1.weight", [3, MELS, STATE])
tensor("encoder.conv1.bias", [1, STATE], "zero")
tensor("encoder.conv2.weight", [3, STATE, STATE])
tensor("encoder.conv2.bias", [1, STATE], "zero")
tensor("encoder.ln_post.weight", [STATE], "one")
tensor("encoder.ln_post.bias", [STATE], "zero")
for i in range(LAYERS):
    block("encoder.blocks.%d" % i, cross=False)
tensor("decoder.positional_embedding", [STATE, TEXT_CTX])
tensor("decoder.token_embedding.weight", [STATE, VOCAB], "embedding")
tensor("decoder.ln.weight", [STATE], "zero")
tensor("decoder.ln.bias", [STATE], "one")
for i in range(LAYERS):
    block("decoder.blocks.%d" % i, cross=True)
out.close()
