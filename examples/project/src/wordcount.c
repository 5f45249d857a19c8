/* wordcount.c: counts lines, words and bytes of standard input, a block at a time. */
#include <stdio.h>
#include <unistd.h>

#include "wordcount.h"

void count_block(struct counts *c, const char *text, size_t size, int *inWord)
{
	for (size_t i = 0; i < size; i++) {
		const char ch = text[i];
		if (ch == '\n')
			c->lines++;
		if (ch == ' ' || ch == '\t' || ch == '\n') {
			*inWord = 0;
		} else if (!*inWord) {
			*inWord = 1;
			c->words++;
		}
	}
	c->bytes += size;
}

int main(void)
{
	static char block[64 * 1024];
	struct counts c = {0, 0, 0};
	int inWord = 0;
	ssize_t n;

	while ((n = read(0, block, sizeof block)) > 0)
		count_block(&c, block, (size_t)n, &inWord);
	if (n < 0) {
		perror("read");
		return 1;
	}
	printf("%zu %zu %zu\n", c.lines, c.words, c.bytes);
	return 0;
}
