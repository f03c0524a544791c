<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>CLogoDlg</name>
    <message>
        <source>SW Версия</source>
        <translation>SW Version</translation>
    </message>
    <message>
        <source>Бинарный файл (СОФТ; ПРОШИВКА)</source>
        <translation>Binary file (software; firmware)</translation>
    </message>
    <message>
        <source>&amp;ОБНОВИТЬ</source>
        <translation>&amp;UPDATE</translation>
    </message>
    <message>
        <source>Эмблема  ЗАГРУЗКИ</source>
        <translation>BOOT  logo</translation>
    </message>
    <message>
        <source>Эмблема  МЕНЮ</source>
        <translation>MENU  logo</translation>
    </message>
    <message>
        <source>Эмблема  РАДИО</source>
        <translation>RADIO  logo</translation>
    </message>
    <message>
        <source>Данные блока</source>
        <translation>Block data</translation>
    </message>
    <message>
        <source>Язык по умолчанию</source>
        <translation>Default language</translation>
    </message>
    <message>
        <source>Эмблема 720 x 576 или 720 x 480: %1 или готовый .m2v; картинку другого размера можно вписать, обрезать или растянуть.   P.S.  Все строки заполнять не обязательно.</source>
        <translation>Logo 720 x 576 or 720 x 480: %1 or a ready .m2v; a picture of another size can be letterboxed, cropped or stretched.   P.S.  No row has to be filled in.</translation>
    </message>
    <message>
        <source>&amp;ВЫХОД</source>
        <translation>E&amp;XIT</translation>
    </message>
    <message>
        <source>Insignio RUS (Использовать софт без настроек каналов и ключей)</source>
        <translation>Insignio RUS (Use the software without channel and key settings)</translation>
    </message>
    <message>
        <source>Лучшее качество</source>
        <translation>Best quality</translation>
    </message>
    <message>
        <source>Выйти без обновления?</source>
        <translation>Leave without updating?</translation>
    </message>
    <message>
        <source>Выйти</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>Остаться</source>
        <translation>Stay</translation>
    </message>
    <message>
        <source>Файл эмблемы изменился на диске (%1): новая эмблема сделана заново и ничего не записано. Посмотрите её и нажмите ОБНОВИТЬ ещё раз.</source>
        <translation>A logo file changed on the disk (%1): the new logo was made again and nothing was written. Look at it and press UPDATE again.</translation>
    </message>
    <message>
        <source>ЗАГРУЗКА</source>
        <translation>BOOT</translation>
    </message>
    <message>
        <source>МЕНЮ</source>
        <translation>MENU</translation>
    </message>
    <message>
        <source>РАДИО</source>
        <translation>RADIO</translation>
    </message>
    <message>
        <source>Не выбрано ни эмблем, ни файлов данных: записывать в образ нечего.</source>
        <translation>No logo and no data file is chosen: there is nothing to write into the image.</translation>
    </message>
    <message>
        <source>Файла %1 нет.</source>
        <translation>There is no file %1.</translation>
    </message>
    <message>
        <source>%1 — папка, а не файл.</source>
        <translation>%1 is a folder, not a file.</translation>
    </message>
    <message>
        <source>%1 — не обычный файл.</source>
        <translation>%1 is not a regular file.</translation>
    </message>
    <message>
        <source>К %1 нет доступа: одну из его папок открыть нельзя.</source>
        <translation>%1 cannot be reached: a folder on its way may not be opened.</translation>
    </message>
    <message>
        <source>место в образе: %1 байт</source>
        <translation>room in the image: %1 bytes</translation>
    </message>
    <message>
        <source>в образе нет этого блока</source>
        <translation>the image has no such chunk</translation>
    </message>
    <message>
        <source>Образы прошивки</source>
        <translation>Firmware images</translation>
    </message>
    <message>
        <source>Картинки</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>Готовые потоки</source>
        <translation>Ready streams</translation>
    </message>
    <message>
        <source>Все файлы</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>Картинка %1 x %2, а эмблема бывает 720 x 576 или 720 x 480.
Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям или растянуть?
Ответ запомнится до закрытия программы.</source>
        <translation>The picture is %1 x %2, and a logo is 720 x 576 or 720 x 480.
Letterbox the whole picture (with black bars), crop what overflows at the edges, or stretch it?
The answer holds until the program is closed.</translation>
    </message>
    <message>
        <source>Картинка %1 x %2, а эмблема этого образа %3 x %4 (%5).
Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям или растянуть?
Ответ запомнится до закрытия программы.</source>
        <translation>The picture is %1 x %2, and this image's logo is %3 x %4 (%5).
Letterbox the whole picture (with black bars), crop what overflows at the edges, or stretch it?
The answer holds until the program is closed.</translation>
    </message>
    <message>
        <source>Вписать</source>
        <translation>Letterbox</translation>
    </message>
    <message>
        <source>Обрезать</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>Растянуть</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>О программе Insignio…</source>
        <translation>About Insignio…</translation>
    </message>
    <message>
        <source>Выбрать образ прошивки</source>
        <translation>Choose the firmware image</translation>
    </message>
    <message>
        <source>Выбрать эмблему ЗАГРУЗКИ</source>
        <translation>Choose the BOOT logo</translation>
    </message>
    <message>
        <source>Выбрать эмблему МЕНЮ</source>
        <translation>Choose the MENU logo</translation>
    </message>
    <message>
        <source>Выбрать эмблему РАДИО</source>
        <translation>Choose the RADIO logo</translation>
    </message>
    <message>
        <source>Выбрать файл данных блока</source>
        <translation>Choose the block data file</translation>
    </message>
    <message>
        <source>Выбрать файл языка по умолчанию</source>
        <translation>Choose the default language file</translation>
    </message>
    <message>
        <source>Выбрать базу каналов по умолчанию</source>
        <translation>Choose the default channel database</translation>
    </message>
    <message>
        <source>Сохранить копию исходного образа</source>
        <translation>Keep a copy of the original image</translation>
    </message>
</context>
<context>
    <name>CLogoPreviewPanel</name>
    <message>
        <source>Сейчас в образе</source>
        <translation>Now in the image</translation>
    </message>
    <message>
        <source>Будет записано</source>
        <translation>To be written</translation>
    </message>
    <message>
        <source>кодируется…</source>
        <translation>encoding…</translation>
    </message>
    <message>
        <source>читается…</source>
        <translation>reading…</translation>
    </message>
    <message>
        <source>выберите образ</source>
        <translation>choose an image</translation>
    </message>
    <message>
        <source>в образе нет этой эмблемы</source>
        <translation>the image has no such logo</translation>
    </message>
    <message>
        <source>%1 из %2 байт</source>
        <translation>%1 of %2 bytes</translation>
    </message>
    <message>
        <source>ПОСШ %1 дБ</source>
        <translation>PSNR %1 dB</translation>
    </message>
    <message>
        <source>ПОСШ бесконечно</source>
        <translation>PSNR inf</translation>
    </message>
    <message>
        <source>ПОСШ по яркости %1 дБ</source>
        <translation>luma PSNR %1 dB</translation>
    </message>
    <message>
        <source>не декодируется</source>
        <translation>does not decode</translation>
    </message>
    <message>
        <source>не декодируется: %1</source>
        <translation>does not decode: %1</translation>
    </message>
    <message>
        <source>внимание: %1, образ %2</source>
        <translation>warning: %1 in a %2 image</translation>
    </message>
    <message>
        <source>Картинка %1, а эмблема в образе %2: приёмник покажет её не так, как задумано.</source>
        <translation>The picture is %1, and the image's logo is %2: the receiver will not show it as meant.</translation>
    </message>
    <message>
        <source>другой размер: %1</source>
        <translation>other sizes: %1</translation>
    </message>
    <message>
        <source>обрезать</source>
        <translation>crop</translation>
    </message>
    <message>
        <source>растянуть</source>
        <translation>stretch</translation>
    </message>
    <message>
        <source>вписать</source>
        <translation>letterbox</translation>
    </message>
    <message>
        <source>ЗАГРУЗКА</source>
        <translation>BOOT</translation>
    </message>
    <message>
        <source>МЕНЮ</source>
        <translation>MENU</translation>
    </message>
    <message>
        <source>РАДИО</source>
        <translation>RADIO</translation>
    </message>
    <message>
        <source>Данные блока</source>
        <translation>Block data</translation>
    </message>
    <message>
        <source>Язык по умолчанию</source>
        <translation>Default language</translation>
    </message>
    <message numerus="yes">
        <source>%n попыток</source>
        <translation>
            <numerusform>%n attempt</numerusform>
            <numerusform>%n attempts</numerusform>
        </translation>
    </message>
    <message>
        <source>не помещается в блок</source>
        <translation>does not fit its chunk</translation>
    </message>
    <message>
        <source>Поток больше места в блоке: обновление не пройдёт.</source>
        <translation>The stream is larger than the chunk's room: the update will fail.</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>ГОТОВО!!</source>
        <translation>DONE!!</translation>
    </message>
    <message>
        <source>the original image is kept as %1</source>
        <translation>The original image is kept as %1</translation>
    </message>
</context>
</TS>
