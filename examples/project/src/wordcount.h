/* wordcount.h: the three counters and the one call that fills them. */
#ifndef WORDCOUNT_H
#define WORDCOUNT_H

#include <stddef.h>

struct counts {
	size_t lines;
	size_t words;
	size_t bytes;
};

/* Counts what the next `size` bytes at `text` add; `inWord` carries over between calls. */
void count_block(struct counts *c, const char *text, size_t size, int *inWord);

#endif
